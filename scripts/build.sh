#!/usr/bin/env bash
# Configures and builds DRAV into a build directory (default: build), passing extra
# CMake options through: scripts/build.sh DIR [-DOPTION=VALUE ...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build}
shift || true
cmake -S "$top" -B "$top/$dir" -G Ninja "$@" >/dev/null
cmake --build "$top/$dir" -j "$(nproc)"
