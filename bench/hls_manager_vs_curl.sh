#!/usr/bin/env bash
# The app's HLS download (video 105 playing the sample server's bulk-stream,
# 200 segments of 1 MiB: `matchday --script` opens its page, taps download,
# waits with `downloaded 105`, quits; a fresh app home each run) against
# curl fetching the same 200 segments in one process, one at a time over a
# kept-alive connection and 8 at once (`--parallel --parallel-max 8`), all
# from the sample server on 127.0.0.1 and each timed as a whole process
# (start to exit). "app page only" is the app's run without the download.
# Rounds (ROUNDS, default 3) alternate who goes first; medians with their
# spread. Installs curl from Debian packages when missing. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

rounds=${ROUNDS:-3}
ensure_tools curl python3
build_bench matchday matchday-sample-server
make_download_data "$work/data"
start_sample_server "$build" "$work/data"
app=$build/app/matchday
mkdir -p "$work/curl"
curl_config "$work/curl.cfg" "${sample_url}media/hls/bulk-stream/" 0 200 "$work/curl"
printf 'open video 105\nquit\n' >"$work/page.txt"

page_only() { rm -rf "$work/home" && "$app" --home "$work/home" --api "$sample_url" --store "$sample_url" --script "$work/page.txt"; }
curl_all() {  # curl_all [OPTIONS]: the 200 segments, all of them whole
    rm -f "$work"/curl/*.ts
    curl -s --fail "$@" -K "$work/curl.cfg"
    [ "$(cat "$work"/curl/*.ts | wc -c)" -eq $((200 << 20)) ]
}

print_load "before"
results=$work/results
: >"$results"
for round in $(seq 1 "$rounds"); do
    while read -r name; do
        case $name in
            curl) timed seconds-hls200 curl-one-at-a-time curl_all ;;
            curl8) timed seconds-hls200 curl-8-at-once curl_all --parallel --parallel-max 8 ;;
            app) timed seconds-hls200 app app_download "$app" "$work/home" 105 ;;
            page) timed seconds-hls200 app-page-only page_only ;;
        esac
    done < <(round_order "$round" curl curl8 app page)
done
print_load "after"
summarize "$results" curl-one-at-a-time
