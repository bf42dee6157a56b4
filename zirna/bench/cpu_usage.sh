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

source "$root/scripts/xvfb-lib.sh"
xvfb_begin zirna_bench || { echo "Xvfb did not start" >&2; exit 2; }
export ZIRNA_NO_DIALOGS=1

cp "$data/rom.bin" "$data/face.bmp" "$data/digits.bmp" "$work/"
"$bin/zirna" --dir "$work" 2>"$work/zirna.log" &
app_pid=$!
sleep 3  # start-up and the lamp test are over; the banner and the counter run

[[ -d /proc/$app_pid ]] || { echo "zirna ended early:" >&2; cat "$work/zirna.log" >&2; exit 2; }
cpu_measure "$seconds"
app_stop
# The counter of the demo firmware (word at 0x2134, saved in "ram.bin")
# shows that the machine really ran.
counter=$(od -An -tu2 -j $((0x134)) -N2 "$work/ram.bin" 2>/dev/null | tr -d ' ' || echo "?")

over=0
cpu_report "zirna with the demo firmware" || over=1
echo "the firmware counter stood at $counter when the program closed"
exit "$over"
