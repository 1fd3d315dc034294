#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes one of them for a while:
#   scripts/fuzz.sh <name> [seconds]     e.g. scripts/fuzz.sh png_load 60
# New inputs that raise coverage land in fuzz/out/<name>; copy the small,
# interesting ones into fuzz/corpus/<name>/ to have CI replay them.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?fuzz target name}
seconds=${2:-60}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTX_FUZZ=ON -DTX_BUILD_TESTS=OFF -DTX_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${name}_fuzz" -j "$(nproc)"
mkdir -p "fuzz/out/${name}"
build-fuzz/fuzz/"${name}_fuzz" -max_total_time="${seconds}" "fuzz/out/${name}" "fuzz/corpus/${name}"
