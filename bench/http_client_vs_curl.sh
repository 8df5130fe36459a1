#!/usr/bin/env bash
# HttpClient (bench_HttpClientBench: every reply parsed and delivered on
# the main loop) against libcurl (which only reads the bytes) on the same
# nginx (one worker) in the same run: the sample server's 10 KB category
# list with 50 requests in flight (target: at least 0.5x curl's requests
# per second) and a small reply one request at a time (target: at least
# 1.0x curl). Rounds alternate; medians are shown.
# BASELINE=<git revision> measures that revision's client too, side by side.
# Installs nginx and curl from Debian packages when missing. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

rounds=${ROUNDS:-3}
many=${REQUESTS:-20000}
ensure_tools nginx curl python3
build_bench bench_HttpClientBench matchday-sample-server
build_baseline bench_HttpClientBench

start_sample_server "$build"
mkdir -p "$work/www"
curl -sf -o "$work/www/list.json" "${sample_url}index.php?c=zvnoFour&a=indexVideo&type=cat"
curl -sf -o "$work/www/small.json" "${sample_url}index.php?c=zvnoFour&a=addVideoView"
chmod -R a+rX "$work/www"
start_nginx "$work/www"
base="http://127.0.0.1:$nginx_port"

# curl is bare libcurl: bench_HttpClientBench --curl (one multi handle, the
# bodies dropped), so its command line's per-transfer costs do not count.
curl_rps() {
    local out
    out=$("$build/bench/bench_HttpClientBench" --curl --url "$1" --requests "$2" --inflight "$3")
    [ "${out#* }" = "0" ] || echo "curl failures: ${out#* }" >&2
    echo "${out% *}"
}

client_rps() {
    local dir=$1 url=$2 n=$3 inflight=$4 out
    out=$("$dir/bench/bench_HttpClientBench" --url "$url" --requests "$n" --inflight "$inflight")
    [ "${out#* }" = "0" ] || echo "client failures: ${out#* }" >&2
    echo "${out% *}"
}

results=$work/results
: >"$results"
for round in $(seq 1 "$rounds"); do
    for what in "list 50 $many" "small 1 $((many / 4))"; do
        set -- $what
        url="$base/$1.json"
        runs=("curl:curl_rps $url $3 $2" "ours:client_rps $build $url $3 $2")
        [ -n "$baseline_build" ] && runs+=("baseline:client_rps $baseline_build $url $3 $2")
        # Alternate the order from round to round.
        [ $((round % 2)) -eq 0 ] && mapfile -t runs < <(printf "%s\n" "${runs[@]}" | tac)
        for run in "${runs[@]}"; do
            name=${run%%:*}
            echo "$1 $name $(${run#*:})" >>"$results"
        done
    done
done

python3 - "$results" <<'PY'
import statistics, sys
from collections import defaultdict
runs = defaultdict(list)
for line in open(sys.argv[1]):
    what, name, rps = line.split()
    runs[(what, name)].append(float(rps))
for what, label, goal in (("list", "10 KB list, 50 in flight", 0.5), ("small", "small reply, one at a time", 1.0)):
    curl = statistics.median(runs[(what, "curl")])
    print(f"{label}: curl {curl:.0f} req/s")
    for name, title in (("ours", "HttpClient"), ("baseline", "HttpClient (baseline)")):
        if (what, name) not in runs: continue
        rps = statistics.median(runs[(what, name)])
        print(f"  {title}: {rps:.0f} req/s, ratio {rps / curl:.2f} (goal >= {goal})")
PY
