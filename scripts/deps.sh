#!/usr/bin/env bash
# Installs the Debian packages the build (and, with "test", the tests) need,
# and nothing that is already there. No fonts: the desktop programs carry
# their own (common/fonts/).
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev qt6-base-dev qt6-qpa-plugins libgl-dev)
if [[ ${1:-} == test ]]; then
  # desktop-file-utils and appstream validate the installed menu entries
  # and AppStream files (packaging/install_test.sh).
  packages+=(xvfb xauth xdotool python3 desktop-file-utils appstream)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"
