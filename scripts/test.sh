#!/usr/bin/env bash
# Installs what is missing, builds DRAV and runs every test (unit, platform, window and
# end-to-end tests) with ctest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" build
cd "$top/build"
ctest --output-on-failure -j "$(nproc)"
