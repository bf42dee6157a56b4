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

source "$root/scripts/xvfb-lib.sh"
xvfb_begin kelvo_bench || { echo "Xvfb did not start" >&2; exit 2; }
export KELVO_NO_DIALOGS=1
# The statistics line is read back below: numbers with a decimal point,
# whatever the user's locale.
unset LC_ALL
export LC_NUMERIC=C

for f in rom0.bin rom1.bin charset.bin face.bmp keys.bmp; do cp "$data/$f" "$work/"; done
"$bin/kelvo" --dir "$work" --stats 2>"$work/kelvo.log" &
app_pid=$!
for _ in $(seq 150); do
  xdotool search --onlyvisible --name '^FX-870P' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 2  # start-up done, the firmware shows its banner and clock

cpu_measure "$seconds"
app_stop
stats=$(grep 'kelvo: stats' "$work/kelvo.log" || true)

over=0
cpu_report "kelvo with the demo firmware" || over=1
awk -v stats="$stats" 'BEGIN {
  n = split(stats, f, /[ =]/)
  for (i = 1; i < n; ++i) v[f[i]] = f[i + 1]
  if (v["seconds"] > 0) {
    printf "whole run %.1f s: %d paints, %d window pixels repainted (the window has %d)\n",
           v["seconds"], v["paints"], v["pixels"], v["window"]
    printf "after the first full paint: %.0f pixels per second = %.2f %% of the window per second\n",
           (v["pixels"] - v["window"]) / v["seconds"], 100 * (v["pixels"] - v["window"]) / v["seconds"] / v["window"]
    printf "emulated clock: %.0f kHz (910 kHz is real time)\n", v["cycles"] / v["seconds"] / 1000
  }
}'
exit "$over"
