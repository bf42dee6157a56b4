#!/usr/bin/env bash
# Zirna's processor core side by side with the reference PDP-11 simulator
# `pdp11` (Debian package simh) on the same small programs: the add/sob loop,
# a copy loop with autoincrement, a subroutine loop (JSR/RTS, MOV (SP)+) and
# EIS MUL/DIV. Each program runs for the same number of instructions on both:
# in Zirna's core (zirna-cpu-bench --program) and on `pdp11` set up as an
# 11/03 with EIS, the same words at the same addresses (zirna-cpu-bench
# --reference writes its command script). The runs of one round are
# interleaved, so both see the same load on a shared machine; speeds are
# instructions per second of processor time (user + system; for `pdp11` less
# the time of the same script without the steps). The registers after each
# pair of runs must agree. At the end: the median of the rounds per program
# and the ratio Zirna / pdp11.
#
#   zirna/bench/reference_compare.sh [BUILD_DIR] [ROUNDS] [STEPS]
#
# BUILD_DIR defaults to build/release, ROUNDS to 5, STEPS to 100000000.
# Without `pdp11` the script installs the package simh when it runs as root
# with apt-get, and otherwise prints Zirna's figures alone. Exit status 1
# when the registers of a pair differ, 2 when something needed is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
rounds=${2:-5}
steps=${3:-100000000}
bench=$build/bin/zirna-cpu-bench
[[ -x $bench ]] || { echo "build zirna-cpu-bench first: $bench is missing" >&2; exit 2; }

reference=pdp11
if ! command -v pdp11 >/dev/null; then
  if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; then
    echo "installing the reference PDP-11 simulator pdp11 (package simh)"
    DEBIAN_FRONTEND=noninteractive apt-get install -y simh >/dev/null || true
  fi
  if ! command -v pdp11 >/dev/null; then
    echo "the reference PDP-11 simulator pdp11 is not installed (Debian package simh): Zirna's figures only"
    reference=
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

programs=()
while read -r name kind; do
  [[ $kind == reference ]] && programs+=("$name")
done < <("$bench" --list)

# Processor seconds (user + system) of a command, its output into a file.
seconds_of() {
  local out=$1
  shift
  local TIMEFORMAT='%3U %3S'
  { time "$@" >"$out" 2>&1; } 2>"$work/time"
  tail -n 1 "$work/time" | awk '{ printf "%.3f", $1 + $2 }'
}

# The registers R0-R5, SP, PC as "R0=000000 ..." from either program's output.
# Zirna prints them on its one line, pdp11 one a line ("R0:<tab>000000").
registers_of() {
  grep -oE '^(R[0-5]|SP|PC):[[:space:]]*[0-7]{6}|[[:space:]](R[0-5]|SP|PC)=[0-7]{6}' "$1" |
    sed -E 's/^[[:space:]]+//; s/:[[:space:]]*/=/' | tr '\n' ' '
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

status=0
printf '%-8s %5s %16s %16s %7s\n' program round "zirna steps/s" "pdp11 instr/s" ratio
for ((round = 1; round <= rounds; ++round)); do
  for p in "${programs[@]}"; do
    "$bench" --program "$p" --steps "$steps" >"$work/zirna.out"
    zirna=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "steps/s") print $(i + 1) }' "$work/zirna.out")
    echo "$zirna" >>"$work/$p.zirna"
    if [[ -z $reference ]]; then
      printf '%-8s %5d %16.0f\n' "$p" "$round" "$zirna"
      continue
    fi
    "$bench" --reference "$p" --steps 0 >"$work/empty.simh"
    "$bench" --reference "$p" --steps "$steps" >"$work/run.simh"
    base=$(seconds_of "$work/empty.out" pdp11 "$work/empty.simh")
    total=$(seconds_of "$work/run.out" pdp11 "$work/run.simh")
    simh=$(awk -v n="$steps" -v t="$total" -v b="$base" 'BEGIN { d = t - b; printf "%.0f", (d > 0 ? n / d : 0) }')
    echo "$simh" >>"$work/$p.simh"
    ratio=$(awk -v a="$zirna" -v b="$simh" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf '%-8s %5d %16.0f %16.0f %7s\n' "$p" "$round" "$zirna" "$simh" "$ratio"
    ours=$(registers_of "$work/zirna.out")
    theirs=$(registers_of "$work/run.out")
    if [[ $ours != "$theirs" ]]; then
      echo "  registers differ: zirna $ours" >&2
      echo "                    pdp11 $theirs" >&2
      status=1
    fi
  done
done

echo
echo "median of $rounds rounds, $steps instructions a run:"
printf '%-8s %16s %16s %7s\n' program "zirna steps/s" "pdp11 instr/s" "zirna/pdp11"
for p in "${programs[@]}"; do
  zirna=$(median <"$work/$p.zirna")
  if [[ -z $reference ]]; then
    printf '%-8s %16.0f\n' "$p" "$zirna"
    continue
  fi
  simh=$(median <"$work/$p.simh")
  # The median of the per-round ratios: each pair ran under the same load.
  ratio=$(paste "$work/$p.zirna" "$work/$p.simh" | awk '{ printf "%.4f\n", ($2 > 0 ? $1 / $2 : 0) }' | median)
  printf '%-8s %16.0f %16.0f %7.2f\n' "$p" "$zirna" "$simh" "$ratio"
done
exit $status
