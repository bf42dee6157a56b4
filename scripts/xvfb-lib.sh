# Sourced by the scripts that run a desktop program on an X server of their
# own (the CPU-usage benchmarks, the Xvfb smoke test). Bash only.
#
#   xvfb_begin NAME   a scratch folder $work (/tmp/NAME.XXXXXX) and Xvfb on a
#                     display number it picks itself; exports DISPLAY and
#                     XDG_RUNTIME_DIR, drops WAYLAND_DISPLAY and
#                     QT_QPA_PLATFORM. The server does not reset when its
#                     last client leaves (a program started just then would
#                     find no display). At exit the program ($app_pid), Xvfb
#                     and the folder go. Returns 1 when Xvfb did not start
#                     (its messages are in $work/xvfb.log).
#   cpu_measure SECS  the processor time (user + system, from /proc/PID/stat)
#                     $app_pid uses over SECS of wall time: sets cpu_seconds,
#                     wall_seconds and load (the load average meanwhile).
#   cpu_report WHAT   prints the two lines of the measurement; returns 1 when
#                     it is above the target of 5 % of one core.
#   app_stop          SIGTERM to $app_pid (the program closes and saves) and
#                     waits for it.

xvfb_cleanup() {
  [[ -n ${app_pid:-} ]] && kill "$app_pid" 2>/dev/null
  [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}

xvfb_begin() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  xvfb_pid=
  app_pid=
  trap xvfb_cleanup EXIT
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  [[ -s $work/display ]] || return 1
  export DISPLAY=:$(head -1 "$work/display")
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  export XDG_RUNTIME_DIR=$work/xdg
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }

cpu_measure() {
  local ticks_per_second before after start end
  ticks_per_second=$(getconf CLK_TCK)
  before=$(cpu_ticks)
  start=$(date +%s.%N)
  sleep "$1"
  after=$(cpu_ticks)
  end=$(date +%s.%N)
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  cpu_seconds=$(awk -v b="$before" -v a="$after" -v hz="$ticks_per_second" 'BEGIN { print (a - b) / hz }')
  wall_seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')
}

cpu_report() {
  awk -v what="$1" -v cpu="$cpu_seconds" -v wall="$wall_seconds" -v load="$load" 'BEGIN {
    printf "%s under Xvfb, %.1f s of wall time (load average %s)\n", what, wall, load
    printf "processor time: %.2f s = %.2f %% of one core (target: at most 5 %%)\n", cpu, 100 * cpu / wall
    if (100 * cpu / wall > 5) exit 1
  }'
}

app_stop() {
  kill -TERM "$app_pid"
  wait "$app_pid" || true
  app_pid=
}
