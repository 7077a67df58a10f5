#!/usr/bin/env bash
# Runs a test program as one shard per core, side by side, and fails when any shard fails; the log
# of a failing shard is printed. The sanitizer builds run their tests this way: in one process they
# would take many times as long.
#
# run_shards.sh PROGRAM [ARGUMENTS...]
set -u
shards=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for ((i = 0; i < shards; ++i)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$@" >"$logs/$i" 2>&1 &
    pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        echo "== shard $i of $shards failed"
        cat "$logs/$i"
        failed=1
    fi
done
passed=$(cat "$logs"/* | grep -hoE '^\[  PASSED  \] [0-9]+' | awk '{ n += $4 } END { print n + 0 }')
echo "$passed tests passed in $shards shards"
exit "$failed"
