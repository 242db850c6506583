#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for the given number of
# seconds (default 60), all at once, from seed corpora that the fixture writers make and
# the hand-written seeds under fuzz/seeds/.
# Any crash, leak, sanitizer report or time-out fails the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
cd "$top"
[ -x build/tools/mkseeds ] || bash scripts/build.sh build
CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DDRAV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
seeds="$top/build-fuzz/seeds"
rm -rf "$seeds" && mkdir -p "$seeds"
build/tools/mkseeds "$seeds"
pids=()
names=()
for target in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  corpus="$top/build-fuzz/corpus/$name"
  mkdir -p "$corpus" "$seeds/$name"
  # Hand-written seeds kept in the repository join the generated ones.
  if [ -d "fuzz/seeds/$name" ]; then cp "fuzz/seeds/$name"/* "$seeds/$name/"; fi
  (cd build-fuzz && "$top/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "$corpus" "$seeds/$name" >"$top/build-fuzz/$name.log" 2>&1) &
  pids+=($!)
  names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: no finding ($(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "build-fuzz/${names[$i]}.log" || true))"
  else
    echo "fuzz ${names[$i]}: FAILED"; tail -n 60 "build-fuzz/${names[$i]}.log"; failed=1
  fi
done
[ ${#pids[@]} -gt 0 ] || { echo "no fuzz targets built"; exit 1; }
exit $failed
