#!/usr/bin/env bash
# Installs what building, running and testing DRAV needs on Debian, when it is missing.
# Uses sudo when not run as root.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev qt6-base-dev qt6-base-dev-tools
  libgl1-mesa-dev libgtest-dev libgmock-dev python3 crashmail xvfb xauth procps
  dpkg-dev desktop-file-utils groff-base man-db systemd libcrypt-dev libxxhash-dev openssl libssl-dev
  suck slrn slrnpull tmux leafnode lintian)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
