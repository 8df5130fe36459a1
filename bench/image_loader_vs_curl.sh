#!/usr/bin/env bash
# The image loader (bench_ImageLoaderBench) against libcurl on the same
# nginx (bench_common.sh's: a worker per core) in the same run: 200 distinct
# 160x90 JPEG thumbnails (the sample pictures under 200 addresses) asked for
# at once, cold (from the network: fetched, decoded, written to the disk
# cache) and warm (a new process with the disk cache of the cold run: read
# and decoded), against libcurl fetching the same 200 files all in flight,
# once dropping the bodies and once decoding each with libjpeg-turbo and
# writing it to a folder (the loader's cold work). Each is timed inside its
# own bench process, from the first request to the last picture. Rounds
# alternate; medians are shown; any failed picture fails the script. Then the peak RSS of a list scrolled through 1,000
# distinct thumbnails, with the memory cache's bound and without one.
# Installs nginx and curl from Debian packages when missing. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

rounds=${ROUNDS:-5}
count=${COUNT:-200}
ensure_tools nginx curl python3
print_load "before"
build_bench bench_ImageLoaderBench

mkdir -p "$work/www"
thumbs=("$repo"/tools/sample-data/images/thumb-*.jpg)
for i in $(seq 0 999); do cp "${thumbs[$((i % ${#thumbs[@]}))]}" "$work/www/thumb-$i.jpg"; done
chmod -R a+rX "$work/www"
start_nginx "$work/www"
base="http://127.0.0.1:$nginx_port/"
bench="$build/bench/bench_ImageLoaderBench"

results=$work/results
: >"$results"
for round in $(seq 1 "$rounds"); do
    home=$work/home-$round
    mkdir -p "$home"
    runs=(curl curl-decode cold warm)
    # curl first in odd rounds, last in even ones (cold always before its warm).
    [ $((round % 2)) -eq 0 ] && runs=(cold warm curl-decode curl)
    for run in "${runs[@]}"; do
        case $run in
            curl) out=$("$bench" --base "$base" --count "$count" --curl) ;;
            curl-decode)
                rm -rf "$work/decoded" && mkdir -p "$work/decoded"
                out=$("$bench" --base "$base" --count "$count" --curl-decode "$work/decoded") ;;
            *) out=$("$bench" --base "$base" --count "$count" --home "$home") ;;
        esac
        [ "${out#* }" = "0" ] || { echo "$run: ${out#* } pictures failed" >&2; exit 1; }
        echo "$run ${out% *}" >>"$results"
    done
done

python3 - "$results" "$count" <<'PY'
import statistics, sys
from collections import defaultdict
runs = defaultdict(list)
for line in open(sys.argv[1]):
    name, seconds = line.split()
    runs[name].append(float(seconds))
count = int(sys.argv[2])
curl = statistics.median(runs["curl"])
decode = statistics.median(runs["curl-decode"])
for name, title in (("curl", "libcurl, bodies dropped"), ("curl-decode", "libcurl + libjpeg-turbo, decoded and written"), ("cold", "loader cold (network)"), ("warm", "loader warm (disk)")):
    s = runs[name]
    m = statistics.median(s)
    print(f"{count} thumbnails, {title}: median {m * 1000:.1f} ms ({min(s) * 1000:.1f}-{max(s) * 1000:.1f}), "
          f"{count / m:.0f}/s, {m / curl:.2f}x curl's time, {m / decode:.2f}x curl + decode's")
PY

for limit in default 0x7fffffffffff; do
    home=$work/home-scroll-$limit
    mkdir -p "$home"
    args=(--base "$base" --count 1000 --home "$home" --scroll)
    [ "$limit" = default ] || args+=(--memory-limit $((limit)))
    read -r rss cache failures <<<"$("$bench" "${args[@]}")"
    [ "$failures" = 0 ] || { echo "the scroll through 1000 thumbnails had $failures failures" >&2; exit 1; }
    echo "1000 thumbnails scrolled, memory cache bound $limit: peak RSS ${rss} MiB, memory cache ${cache} MiB, failures $failures"
done
print_load "after"
