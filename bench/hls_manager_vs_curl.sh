#!/usr/bin/env bash
# The download manager's end-to-end HLS download (200 segments of 1 MiB,
# one at a time, a database write after each) against one curl process
# fetching the same 200 addresses over one kept-alive connection, both from
# one nginx in the same run. Goal: at least 80% of curl's throughput.
# Installs nginx and curl from Debian packages when missing. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

ensure_tools nginx curl python3
build_bench bench_DownloadManagerBench
mkdir -p "$work/www/seg"
head -c $((1024 * 1024)) /dev/urandom >"$work/one.ts"
for i in $(seq 0 199); do cp "$work/one.ts" "$work/www/seg/$i.ts"; done
chmod -R a+rX "$work/www"
start_nginx "$work/www"

DOWNLOAD_BENCH_BASE_URL="http://127.0.0.1:$nginx_port/" "$build/bench/bench_DownloadManagerBench" \
    --benchmark_out="$work/hls.json" --benchmark_out_format=json

python3 - "$work/hls.json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def rate(name): return runs[name]["bytes_per_second"] / 2**20
ours, theirs = rate("BM_Manager_Hls200Segments"), rate("BM_CurlProcess_Hls200Segments")
print(f"HLS 200 x 1 MiB end to end: manager {ours:.0f} MiB/s, curl {theirs:.0f} MiB/s, "
      f"ratio {ours / theirs:.2f} (goal >= 0.8)")
PY
