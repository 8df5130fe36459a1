#!/usr/bin/env bash
# HttpClient (bench_HttpClientBench: every reply parsed and delivered on
# the main loop) against bare libcurl (which only reads the bytes) and
# against libcurl plus the client's own JSON reader on each reply (and
# plus nlohmann's parser, the reader it replaced), all on
# the same nginx (bench_common.sh's: a worker per core) in the same run:
# the sample server's 10 KB category list with 50 requests in flight
# (target: at least 0.5x bare libcurl's requests per second) and a small
# reply one request at a time (target: at least 0.9x). Rounds (ROUNDS,
# default 3) alternate the order; medians with their spread.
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
echo "list reply: $(stat -c %s "$work/www/list.json") bytes, small reply: $(stat -c %s "$work/www/small.json") bytes"

# measure DIR URL REQUESTS INFLIGHT [--curl | --curl-parse | --curl-nlohmann]: requests per second.
measure() {
    local out
    out=$("$1/bench/bench_HttpClientBench" --url "$2" --requests "$3" --inflight "$4" ${5:-})
    [ "${out#* }" = "0" ] || { echo "failures: ${out#* } ($*)" >&2; return 1; }
    echo "${out% *}"
}

print_load "before"
results=$work/results
: >"$results"
for round in $(seq 1 "$rounds"); do
    for what in "list 50 $many" "small 1 $((many / 4))"; do
        set -- $what
        url="$base/$1.json"
        runs=("libcurl:$build $url $3 $2 --curl" "libcurl+parse:$build $url $3 $2 --curl-parse"
              "libcurl+nlohmann:$build $url $3 $2 --curl-nlohmann" "HttpClient:$build $url $3 $2")
        [ -n "$baseline_build" ] && runs+=("HttpClient-baseline:$baseline_build $url $3 $2")
        while read -r run; do
            rate=$(measure ${run#*:})
            echo "$1 ${run%%:*} $rate" >>"$results"
        done < <(round_order "$round" "${runs[@]}")
    done
done
print_load "after"
echo "requests per second (goals: list HttpClient >= 0.5x libcurl; small >= 0.9x):"
summarize "$results" libcurl
