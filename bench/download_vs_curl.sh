#!/usr/bin/env bash
# DownloadOperation against `curl -o` on the same files from one nginx
# (bench_common.sh's: a worker per core) in the same run: a 200 MiB file
# (target: at least 90% of curl's throughput, peak RSS under 40 MiB) and
# 200 segments of 1 MiB one at a time (against one curl process over one
# kept-alive connection; target: at least 80%). Rounds (ROUNDS, default 3)
# alternate who goes first; medians with their spread.
# Installs nginx and curl from Debian packages when missing. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

rounds=${ROUNDS:-3}
ensure_tools nginx curl python3
build_bench bench_DownloadBench
make_data "$work/www"
start_nginx "$work/www"
export DOWNLOAD_BENCH_BASE_URL="http://127.0.0.1:$nginx_port/"

print_load "before"
results=$work/results
: >"$results"
for round in $(seq 1 "$rounds"); do
    for what in 200MiB 200Segments; do
        while read -r name; do
            echo "MiB/s-$what $name $(bench_rate "$build/bench/bench_DownloadBench" "BM_${name}_$what")" >>"$results"
        done < <(round_order "$round" CurlProcess DownloadOperation)
    done
done
print_load "after"
echo "goals: DownloadOperation >= 0.9x curl on the file, >= 0.8x on the segments; peak RSS < 40 MiB"
summarize "$results" CurlProcess
