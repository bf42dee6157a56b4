#!/usr/bin/env bash
# The kelvo program on a real X server (Xvfb): it starts with the demo
# firmware and shows the banner, a click on the "A" key types an A, the
# close button and SIGINT/SIGTERM/SIGHUP end it with the machine saved, and the
# Scale setting draws the same picture twice as large.
#
#   xvfb_smoke.sh BIN_DIR DATA_DIR
#
# BIN_DIR holds kelvo, kelvo-cli and kelvo-xshot; DATA_DIR the build's
# data/kelvo. Exit 77 (skipped) without Xvfb, xdotool or the firmware.
set -uo pipefail
bin=$1
data=$2
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
for f in rom0.bin rom1.bin charset.bin face.bmp keys.bmp; do
  [[ -f $data/$f ]] || { echo "SKIP: no $f in $data"; exit 77; }
done

fail() { echo "FAIL: $*"; exit 1; }

# A display of our own: Xvfb picks a free number.
source "$(dirname "$0")/../../scripts/xvfb-lib.sh"
xvfb_begin kelvo_smoke || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export KELVO_NO_DIALOGS=1

machine=$work/machine
mkdir "$machine"
for f in rom0.bin rom1.bin charset.bin face.bmp keys.bmp; do cp "$data/$f" "$machine/"; done

# The reference pictures: kelvo-cli runs the same firmware, once untouched
# and once with "A" (key code 14) pressed.
mkdir "$work/ref"
cp "$data"/rom0.bin "$data"/rom1.bin "$data"/charset.bin "$work/ref/"
"$bin/kelvo-cli" run --dir "$work/ref" --ticks 300 --lcd "$work/ref.png" || fail "kelvo-cli run"
"$bin/kelvo-cli" run --dir "$work/ref" --ticks 300 --key 14@100+10 --lcd "$work/refA.png" || fail "kelvo-cli run --key"

# A program that finds no display at all is tried again (twice): that is the
# X server's hiccup, not the program's fault.
start_kelvo() {
  local id= attempt
  for attempt in 1 2 3; do
    "$bin/kelvo" --dir "$machine" >"$work/kelvo.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 150); do
      id=$(xdotool search --onlyvisible --name '^FX-870P' 2>/dev/null | head -1)
      [[ -n $id ]] && break
      kill -0 "$app_pid" 2>/dev/null || break
      sleep 0.1
    done
    [[ -n $id ]] && break
    kill -0 "$app_pid" 2>/dev/null || wait "$app_pid"
    grep -q "could not connect to display" "$work/kelvo.log" || break
    echo "attempt $attempt: kelvo found no display, starting it again"
    app_pid=
    sleep 0.5
  done
  [[ -n $id ]] || fail "no FX-870P window: $(cat "$work/kelvo.log"; echo "Xvfb:"; cat "$work/xvfb.log")"
  eval "$(xdotool getwindowgeometry --shell "$id")"
  win_x=$X
  win_y=$Y
}

# Waits until the LCD rectangle (picture pixels X Y W H of the reference)
# on the screen equals the reference picture.
wait_for_lcd() {
  local ref=$1 x=$2 y=$3 w=$4 h=$5 scale=${6:-1}
  for _ in $(seq 40); do
    "$bin/kelvo-xshot" grab "$work/shot.png" || fail "screenshot"
    if "$bin/kelvo-xshot" same "$work/shot.png" $((win_x + (54 + x) * scale)) $((win_y + (36 + y) * scale)) \
        "$ref" "$x" "$y" "$w" "$h" "$scale" >"$work/same.log"; then
      return 0
    fi
    sleep 0.25
  done
  fail "LCD $x,$y ${w}x$h never matched $(basename "$ref"): $(cat "$work/same.log")"
}

wait_for_exit() {
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "kelvo did not end ($1)"
  wait "$app_pid"
  local status=$?
  app_pid=
  [[ $status -eq 0 ]] || fail "kelvo ended with status $status ($1): $(cat "$work/kelvo.log")"
  [[ -s $machine/register.bin && -s $machine/ram0.bin ]] || fail "nothing saved ($1)"
}

# 1. The banner ("KELVO DEMO 1.0", 14 characters of 12 pixels).
start_kelvo
wait_for_lcd "$work/ref.png" 0 0 168 16
echo "banner shown"

# Presses the left button at window pixel X Y for a moment (the machine
# sees a key only while it is held through one of its 10 ms ticks).
click() {
  xdotool mousemove $((win_x + $1)) $((win_y + $2)) mousedown 1
  sleep 0.3
  xdotool mouseup 1
}

# 2. A click on the "A" key (code 14, panel 60,211) types an A on the third
#    row and shows its code in the status line.
click 70 220
wait_for_lcd "$work/refA.png" 0 32 12 16
wait_for_lcd "$work/refA.png" 192 0 72 16
echo "key click typed"

# 3. The close button (code 83, panel 23,5) saves and ends the program.
click 30 12
wait_for_exit "close button"
echo "close button saved"

# 4. Ctrl+C, SIGTERM and SIGHUP (the terminal closing) close it the same
#    way; the starts after the first draw at twice the size.
for signal in INT TERM HUP; do
  rm -f "$machine/register.bin" "$machine/ram0.bin"
  [[ $signal == TERM ]] && printf '[Settings]\nScale=2\n' >"$machine/kelvo.ini"
  start_kelvo
  scale=1
  [[ $signal != INT ]] && scale=2  # the ini written for TERM stays
  wait_for_lcd "$work/ref.png" 0 0 168 16 $scale
  kill -s "$signal" "$app_pid"
  wait_for_exit "SIG$signal"
  echo "SIG$signal saved (scale $scale)"
done

# 5. The windows' captions are their own names, nothing appended: "FX-870P",
#    and after F4 and F3 "Comm. Window" and "Debug Window".
window_named() {
  local id=
  for _ in $(seq 50); do
    id=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -1)
    [[ -n $id ]] && break
    sleep 0.1
  done
  [[ -n $id ]] || fail "no window named $1"
  local name
  name=$(xdotool getwindowname "$id")
  [[ $name == "$1" ]] || fail "window caption '$name' instead of '$1'"
}
start_kelvo
window_named "FX-870P"
main_id=$(xdotool search --onlyvisible --name '^FX-870P' | head -1)
xdotool key --window "$main_id" F4
window_named "Comm. Window"
xdotool windowfocus "$main_id" 2>/dev/null
sleep 0.3
xdotool key --window "$main_id" F3
window_named "Debug Window"
kill -s TERM "$app_pid"
wait_for_exit "captions"
echo "captions exact"
echo "PASS"
