#!/usr/bin/env bash
# The video reader's table of containers under valgrind's memcheck: FFmpeg
# and libswscale are not built with the sanitizers, so only memcheck sees
# their reads and writes of our buffers and ours of theirs. The small table
# (TX_VIDEO_TABLE_SMALL: one-second clips, every frame in order and a few
# seeks each way) runs in shards side by side.
#
# usage: scripts/valgrind-video.sh [build folder] [shards]
# Exits non-zero when memcheck reports an error or a test fails.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build-tests}" && pwd)
shards=${2:-4}
test=$build/camera/video/video_reader_containers_test
logs=$build/valgrind-video
rm -rf "$logs"
mkdir -p "$logs"

start=$(date +%s)
pids=()
for ((i = 0; i < shards; i++)); do
  TX_VIDEO_TABLE_SMALL=1 TX_TEST_TMPDIR="$logs" GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
    valgrind -q --error-exitcode=1 --suppressions="$root/scripts/valgrind-suppressions.txt" \
    --log-file="$logs/memcheck-$i.log" "$test" > "$logs/test-$i.log" 2>&1 &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done

# The table's lines, then what memcheck found (quiet: its log holds only
# errors), then each shard's verdict.
cat "$logs"/test-*.log | grep -E '^\[ (table|file  ) \]' | sort
errors=0
for ((i = 0; i < shards; i++)); do
  if [[ -s $logs/memcheck-$i.log ]]; then
    errors=$((errors + 1))
    echo "memcheck, shard $i:"
    cat "$logs/memcheck-$i.log"
  fi
done
for ((i = 0; i < shards; i++)); do
  grep -E '^\[  (PASSED|FAILED)  \] [0-9]+ tests?[,.]' "$logs/test-$i.log" | sed "s/^/shard $i: /"
done
echo "valgrind video table: $shards shards in $(($(date +%s) - start)) s, memcheck errors in $errors"
exit $failed
