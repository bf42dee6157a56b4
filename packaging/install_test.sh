#!/usr/bin/env bash
# install_test.sh BUILD_DIR PROJECT VERSION
# The installed form, as a user meets it: installs the build into a
# temporary DESTDIR (prefix /usr) and checks that
#  - bin/ holds exactly the programs and tools, each answering --version
#    and each with a manual page;
#  - the menu entries, AppStream files, icons and the systemd user unit are
#    there (and valid, where desktop-file-validate and appstreamcli are
#    installed);
#  - kelvo, zirna and pellumsrv, started with an empty home folder and no
#    display, make their data folder from the installed defaults, run the
#    demo firmware (serve the default disk) and save when SIGTERM ends them;
#  - without HOME and XDG_DATA_HOME a program says why and ends with 2.
set -uo pipefail
build=$1
project=$2
version=$3

tmp=$(mktemp -d "${TMPDIR:-/tmp}/pocket_install_$$_XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

root=$tmp/root
if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi
prefix=$root/usr
bin=$prefix/bin
share=$prefix/share

# ---- Executables: exactly these, each with --version and a manual page.
expected="kelvo kelvo-asm kelvo-cli pellum-disk pellumsrv zirna zirna-asm zirna-cli"
found=$(ls "$bin" | sort | tr '\n' ' ' | sed 's/ $//')
[[ $found == "$expected" ]] || fail "bin/ holds '$found', expected '$expected'"
for exe in $expected; do
  out=$(env -i PATH=/usr/bin:/bin "$bin/$exe" --version 2>&1)
  rc=$?
  [[ $rc -eq 0 && $out == "$exe $version" ]] || fail "$exe --version: '$out' (status $rc)"
  page=$share/man/man1/$exe.1
  if [[ ! -s $page ]]; then
    fail "no manual page $page"
  elif ! grep -q "^\.TH ${exe^^} 1" "$page" || ! grep -qi "usage" "$page"; then
    fail "$page does not look like the manual page of $exe"
  fi
done

# ---- Menu entries, descriptions, icons, the user unit.
png_size() {  # width x height from a PNG file's header
  local bytes
  bytes=$(od -An -tu1 -j16 -N8 "$1" 2>/dev/null | tr -s ' ' ' ')
  read -r w1 w2 w3 w4 h1 h2 h3 h4 <<<"$bytes"
  echo "$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))x$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))"
}
for desktop in "$share"/applications/*.desktop; do
  id=$(basename "$desktop" .desktop)
  [[ -f $share/metainfo/$id.metainfo.xml ]] || fail "no AppStream file for $id"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [[ $icon == "$id" ]] || fail "$desktop names the icon '$icon'"
  for size in 16 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/$id.png
    [[ $(png_size "$png") == "${size}x${size}" ]] || fail "$png is not a ${size}x${size} PNG picture"
  done
done
[[ $(ls "$share"/applications/*.desktop 2>/dev/null | wc -l) -eq 3 ]] || fail "expected three menu entries"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$share"/applications/*.desktop || fail "desktop-file-validate"
else
  echo "desktop-file-validate is not installed: entries not validated (scripts/deps.sh test installs it)"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml || fail "appstreamcli validate"
else
  echo "appstreamcli is not installed: AppStream files not validated (scripts/deps.sh test installs it)"
fi
unit=$share/systemd/user/pellumsrv.service
grep -qx 'ExecStart=/usr/bin/pellumsrv --headless' "$unit" || fail "$unit does not start /usr/bin/pellumsrv --headless"

# ---- The programs, each with a fresh home folder and nothing of a desktop.
# start_program HOME_DIR XDG_DATA_HOME NAME ARGS...: in the background, its
# output in $tmp/NAME.out and .err.
start_program() {
  local home=$1 xdg=$2 name=$3
  shift 3
  local vars=(PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen KELVO_NO_DIALOGS=1 ZIRNA_NO_DIALOGS=1)
  [[ -n $xdg ]] && vars+=(XDG_DATA_HOME="$xdg")
  mkdir -p "$home"
  (cd "$home" && exec env -i "${vars[@]}" "$bin/$name" "$@") >"$tmp/$name.out" 2>"$tmp/$name.err" &
  started=$!
  pids+=("$started")
}
# wait_for FILE PATTERN: up to 20 s for PATTERN in FILE.
wait_for() {
  for _ in $(seq 200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# stop PID NAME: SIGTERM, and the program must end with status 0 in 20 s.
stop() {
  kill -TERM "$1"
  for _ in $(seq 200); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    fail "$2 did not end on SIGTERM"
    kill -KILL "$1"
  fi
  wait "$1"
  local rc=$?
  [[ $rc -eq 0 ]] || fail "$2 ended with status $rc: $(cat "$tmp/$2.err")"
}
# bytes_at FILE OFFSET COUNT: those bytes as text.
bytes_at() { dd if="$1" bs=1 skip="$2" count="$3" status=none 2>/dev/null; }
# same_files DIR DEFAULTS: every default file is in DIR.
check_defaults() {
  for f in "$2"/*; do
    [[ -f $1/$(basename "$f") ]] || fail "$(basename "$f") was not copied into $1"
  done
}

# Kelvo with HOME only: ~/.local/share/kelvo. The demo firmware marks its
# session "KV" at 0x8010 of bank 1, which is offset 0x2010 of "ram0.bin".
home=$tmp/home-kelvo
data=$home/.local/share/kelvo
start_program "$home" "" kelvo
kelvo=$started
wait_for "$tmp/kelvo.err" "created the data folder $data" || fail "kelvo did not say it made $data: $(cat "$tmp/kelvo.err")"
check_defaults "$data" "$share/$project/kelvo"
sleep 2
stop "$kelvo" kelvo
[[ -s $data/register.bin ]] || fail "kelvo did not save register.bin"
[[ $(bytes_at "$data/ram0.bin" $((0x2010)) 2) == KV ]] || fail "kelvo's saved RAM holds no session of the demo firmware"

# Zirna with XDG_DATA_HOME; its own settings file is kept. The demo
# firmware's session word 0x5A52 ("RZ") is at 0x2080, offset 0x80 of "ram.bin".
home=$tmp/home-zirna
data=$tmp/xdg/zirna
mkdir -p "$data"
printf '[Settings]\nScale=2\n' >"$data/zirna.ini"
start_program "$home" "$tmp/xdg" zirna
zirna=$started
wait_for "$tmp/zirna.err" "copied the missing default files into $data" || fail "zirna did not fill $data: $(cat "$tmp/zirna.err")"
sleep 2
stop "$zirna" zirna
[[ $(cat "$data/zirna.ini") == $'[Settings]\nScale=2' ]] || fail "zirna replaced the user's zirna.ini"
[[ -f $data/rom.bin && -f $data/face.bmp && -f $data/digits.bmp ]] || fail "zirna's defaults were not copied"
[[ $(bytes_at "$data/ram.bin" $((0x80)) 2) == RZ ]] || fail "zirna's saved RAM holds no session of the demo firmware"
[[ ! -e $home/.local ]] || fail "zirna used HOME although XDG_DATA_HOME was set"

# Pellumsrv, headless: a port of the system's choice in the user's own
# settings, the default disk from the installed defaults. A file put through
# the server is on the disk after SIGTERM.
home=$tmp/home-pellumsrv
data=$home/.local/share/pellumsrv
mkdir -p "$data"
printf '[PELLUM]\nPort=0\n' >"$data/pellumsrv.ini"
start_program "$home" "" pellumsrv --headless
server=$started
if wait_for "$tmp/pellumsrv.out" "^listening on "; then
  address=$(sed -n 's/^listening on //p' "$tmp/pellumsrv.out")
  echo "the pocket" >"$tmp/hello.txt"
  "$bin/pellum-disk" put --server "$address" "$tmp/hello.txt" --name HELLO.TXT || fail "pellum-disk put --server $address"
else
  fail "pellumsrv did not listen: $(cat "$tmp/pellumsrv.err")"
fi
stop "$server" pellumsrv
"$bin/pellum-disk" ls "$data/disk0.bin" | grep -q "HELLO.TXT" || fail "the file put through pellumsrv is not on $data/disk0.bin"

# No home folder at all: a clear message and status 2, nothing made.
for name in kelvo zirna pellumsrv; do
  args=()
  [[ $name == pellumsrv ]] && args=(--headless)
  out=$(cd "$tmp" && timeout 20 env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen "$bin/$name" "${args[@]}" 2>&1 </dev/null)
  rc=$?
  [[ $rc -eq 2 && $out == *"neither XDG_DATA_HOME nor HOME"* ]] || fail "$name without HOME: '$out' (status $rc)"
done

[[ $status -eq 0 ]] && echo "the installed programs work"
exit $status
