#!/usr/bin/env bash
# The download manager's end-to-end HLS download (200 segments of 1 MiB,
# one at a time, a database write after each) against one curl process
# fetching the same 200 addresses over one kept-alive connection, both from
# one nginx (bench_common.sh's: a worker per core) in the same run, rounds
# (ROUNDS, default 3) alternating who goes first; medians with their
# spread. Goal: at least 80% of curl's throughput.
# Installs nginx and curl from Debian packages when missing. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

rounds=${ROUNDS:-3}
ensure_tools nginx curl python3
build_bench bench_DownloadManagerBench
mkdir -p "$work/www/seg"
head -c $((1024 * 1024)) /dev/urandom >"$work/one.ts"
for i in $(seq 0 199); do cp "$work/one.ts" "$work/www/seg/$i.ts"; done
chmod -R a+rX "$work/www"
start_nginx "$work/www"
export DOWNLOAD_BENCH_BASE_URL="http://127.0.0.1:$nginx_port/"

print_load "before"
results=$work/results
: >"$results"
for round in $(seq 1 "$rounds"); do
    while read -r name; do
        echo "MiB/s-hls $name $(bench_rate "$build/bench/bench_DownloadManagerBench" "BM_${name}_Hls200Segments")" >>"$results"
    done < <(round_order "$round" CurlProcess Manager)
done
print_load "after"
echo "goal: Manager >= 0.8x curl"
summarize "$results" CurlProcess
