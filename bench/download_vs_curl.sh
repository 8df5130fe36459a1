#!/usr/bin/env bash
# DownloadOperation against `curl -o` on the same files from one nginx in
# the same run: a 200 MiB file (target: at least 90% of curl's throughput,
# peak RSS under 40 MiB) and 200 segments of 1 MiB one at a time (against
# one curl process over one kept-alive connection).
# Installs nginx and curl from Debian packages when missing. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

ensure_tools nginx curl python3
build_bench bench_DownloadBench
make_data "$work/www"
start_nginx "$work/www"
port=$nginx_port

DOWNLOAD_BENCH_BASE_URL="http://127.0.0.1:$port/" "$build/bench/bench_DownloadBench" \
    --benchmark_out="$work/download.json" --benchmark_out_format=json

python3 - "$work/download.json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def rate(name): return runs[name]["bytes_per_second"] / 2**20
for what, ours, theirs, goal in (("200 MiB file", "BM_DownloadOperation_200MiB", "BM_CurlProcess_200MiB", 0.9),
                                 ("200 x 1 MiB segments", "BM_DownloadOperation_200Segments", "BM_CurlProcess_200Segments", 0.8)):
    r = rate(ours) / rate(theirs)
    print(f"{what}: DownloadOperation {rate(ours):.0f} MiB/s, curl {rate(theirs):.0f} MiB/s, "
          f"ratio {r:.2f} (goal >= {goal}) peak RSS {runs[ours].get('peak_rss_MiB', 0):.1f} MiB")
PY
