#!/usr/bin/env bash
# CPU usage of the kelvo program running the demo firmware in real time on
# an X server (Xvfb): the processor time (user + system, from
# /proc/PID/stat) the process used over SECONDS of wall time, as a share of
# one core, and how much of the window it repainted.
#
#   kelvo/bench/cpu_usage.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR defaults to build/release, SECONDS to 20. Target: at most 5 % of
# one core. Other busy processes on the machine raise the figure a little
# (cache, scheduling); the load average is printed with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
seconds=${2:-20}
bin=$build/bin
data=$build/data/kelvo
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb xdotool)" >&2; exit 2; }
done
[[ -x $bin/kelvo && -f $data/rom1.bin ]] || { echo "build kelvo first: $bin/kelvo, $data/rom1.bin" >&2; exit 2; }

work=$(mktemp -d /tmp/kelvo_bench.XXXXXX)
xvfb_pid=
kelvo_pid=
cleanup() {
  [[ -n $kelvo_pid ]] && kill "$kelvo_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export KELVO_NO_DIALOGS=1
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"

for f in rom0.bin rom1.bin charset.bin face.bmp keys.bmp; do cp "$data/$f" "$work/"; done
"$bin/kelvo" --dir "$work" --stats 2>"$work/kelvo.log" &
kelvo_pid=$!
for _ in $(seq 150); do
  xdotool search --onlyvisible --name '^FX-870P' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 2  # start-up done, the firmware shows its banner and clock

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$kelvo_pid/stat"; }
before=$(cpu_ticks)
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu_ticks)
end=$(date +%s.%N)
load=$(cut -d' ' -f1-3 /proc/loadavg)

kill -TERM "$kelvo_pid"
wait "$kelvo_pid" || true
kelvo_pid=
stats=$(grep 'kelvo: stats' "$work/kelvo.log" || true)

awk -v b="$before" -v a="$after" -v s="$start" -v e="$end" -v hz="$ticks_per_second" -v load="$load" \
    -v stats="$stats" 'BEGIN {
  wall = e - s; cpu = (a - b) / hz
  printf "kelvo with the demo firmware under Xvfb, %.1f s of wall time (load average %s)\n", wall, load
  printf "processor time: %.2f s = %.2f %% of one core (target: at most 5 %%)\n", cpu, 100 * cpu / wall
  n = split(stats, f, /[ =]/)
  for (i = 1; i < n; ++i) v[f[i]] = f[i + 1]
  if (v["seconds"] > 0) {
    printf "whole run %.1f s: %d paints, %d window pixels repainted (the window has %d)\n",
           v["seconds"], v["paints"], v["pixels"], v["window"]
    printf "after the first full paint: %.0f pixels per second = %.2f %% of the window per second\n",
           (v["pixels"] - v["window"]) / v["seconds"], 100 * (v["pixels"] - v["window"]) / v["seconds"] / v["window"]
    printf "emulated clock: %.0f kHz (910 kHz is real time)\n", v["cycles"] / v["seconds"] / 1000
  }
  if (100 * cpu / wall > 5) exit 1
}'
