#!/usr/bin/env bash
# scripts/build.sh release|asan [targets...]
#   release: everything, optimised, with debug information.
#   asan:    the cores, command-line tools and their tests under
#            AddressSanitizer and UBSan (no desktop programs).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
shift || true
case $kind in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    flags=(-DCMAKE_BUILD_TYPE=Debug -DPOCKET_SANITIZE=ON -DPOCKET_GUI=OFF) ;;
  *) echo "usage: scripts/build.sh release|asan [targets...]" >&2; exit 2 ;;
esac
cmake -S . -B "build/$kind" -G Ninja "${flags[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "build/$kind" -j2 "${targets[@]}"
