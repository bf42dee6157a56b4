#!/usr/bin/env bash
# CPU usage of the zirna program running the demo firmware at the default
# speed on an X server (Xvfb): the processor time (user + system, from
# /proc/PID/stat) that the process used over SECONDS of wall time, as a share
# of one core. Target: at most 5 %.
#
#   zirna/bench/cpu_usage.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR defaults to build/release, SECONDS to 20. Other busy processes on
# the machine raise the figure a little (caches, scheduling); the load
# average is printed with it. Exit status 1 when the target is missed, 2
# when something needed is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
seconds=${2:-20}
bin=$build/bin
data=$build/data/zirna
command -v Xvfb >/dev/null || { echo "needs Xvfb (apt-get install xvfb)" >&2; exit 2; }
for f in rom.bin face.bmp digits.bmp; do
  [[ -f $data/$f ]] || { echo "build zirna first: $data/$f is missing" >&2; exit 2; }
done
[[ -x $bin/zirna ]] || { echo "build zirna first: $bin/zirna is missing" >&2; exit 2; }

work=$(mktemp -d /tmp/zirna_bench.XXXXXX)
xvfb_pid=
zirna_pid=
cleanup() {
  [[ -n $zirna_pid ]] && kill "$zirna_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "Xvfb did not start" >&2; exit 2; }
export DISPLAY=:$(head -1 "$work/display")
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export ZIRNA_NO_DIALOGS=1
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"

cp "$data/rom.bin" "$data/face.bmp" "$data/digits.bmp" "$work/"
"$bin/zirna" --dir "$work" 2>"$work/zirna.log" &
zirna_pid=$!
sleep 3  # start-up and the lamp test are over; the banner and the counter run

[[ -d /proc/$zirna_pid ]] || { echo "zirna ended early:" >&2; cat "$work/zirna.log" >&2; exit 2; }
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$zirna_pid/stat"; }
before=$(cpu_ticks)
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu_ticks)
end=$(date +%s.%N)
load=$(cut -d' ' -f1-3 /proc/loadavg)

kill -TERM "$zirna_pid"
wait "$zirna_pid" || true
zirna_pid=
# The counter of the demo firmware (word at 0x2134, saved in "ram.bin")
# shows that the machine really ran.
counter=$(od -An -tu2 -j $((0x134)) -N2 "$work/ram.bin" 2>/dev/null | tr -d ' ' || echo "?")

awk -v b="$before" -v a="$after" -v s="$start" -v e="$end" -v hz="$ticks_per_second" -v load="$load" \
    -v counter="$counter" 'BEGIN {
  wall = e - s; cpu = (a - b) / hz
  printf "zirna with the demo firmware under Xvfb, %.1f s of wall time (load average %s)\n", wall, load
  printf "processor time: %.2f s = %.2f %% of one core (target: at most 5 %%)\n", cpu, 100 * cpu / wall
  printf "the firmware counter stood at %s when the program closed\n", counter
  if (100 * cpu / wall > 5) exit 1
}'
