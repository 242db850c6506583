#!/usr/bin/env bash
# Installs what building, running and testing DRAV needs on Debian, when it is missing, and
# unpacks Debian's INN (a test peer that cannot be installed beside leafnode) into a cache
# directory that the news user, which INN runs as, can read (DRAV_INN_ROOT moves it).
# Uses sudo when not run as root.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev qt6-base-dev qt6-base-dev-tools
  libgl1-mesa-dev libgtest-dev libgmock-dev python3 crashmail xvfb xauth procps
  dpkg-dev desktop-file-utils groff-base man-db systemd libcrypt-dev libxxhash-dev openssl libssl-dev
  suck slrn slrnpull tmux leafnode lintian
  libcanlock3 libdb5.3 libperl5.36 libpython3.11 libsasl2-2 libsqlite3-0 libssl3 libsystemd0 libpam0g)

# INN's packages, unpacked with dpkg -x and run from there by the tests (tests/e2e/inn_peer.py).
inn_root=${DRAV_INN_ROOT:-/var/cache/drav/inn2}
inn_packages=(inn2 inn2-inews)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
unpack_inn=0
[ -x "$inn_root/usr/lib/news/bin/innd" ] && [ -e "$inn_root/usr/lib/news/libinn.so.9" ] || unpack_inn=1
if [ ${#missing[@]} -eq 0 ] && [ $unpack_inn -eq 0 ]; then
  exit 0
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ $unpack_inn -eq 1 ]; then
  echo "Unpacking ${inn_packages[*]} into $inn_root"
  download=$(mktemp -d)
  chmod a+rwx "$download"  # apt fetches as its own user
  (cd "$download" && apt-get download -qq "${inn_packages[@]}")
  "${sudo_cmd[@]}" rm -rf "$inn_root.new"
  "${sudo_cmd[@]}" mkdir -p "$inn_root.new"
  for deb in "$download"/*.deb; do
    "${sudo_cmd[@]}" dpkg -x "$deb" "$inn_root.new"
  done
  rm -rf "$download"
  "${sudo_cmd[@]}" rm -rf "$inn_root"
  "${sudo_cmd[@]}" mv "$inn_root.new" "$inn_root"
fi
