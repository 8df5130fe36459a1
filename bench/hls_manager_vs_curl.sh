#!/usr/bin/env bash
# The app's HLS download (video 105 playing the sample server's bulk-stream,
# 200 segments of 1 MiB: `matchday --script` opens its page, taps download,
# waits with `downloaded 105`, quits; a fresh app home each run) against
# curl fetching the same 200 segments in one process, one at a time over a
# kept-alive connection and 8 at once (`--parallel --parallel-max 8`), all
# from the sample server on 127.0.0.1 and each timed as a whole process
# (start to exit); emptying the app home or the output folder and checking
# the files are outside the timing. "app page only" is the app's run
# without the download. Beside them, the transfer alone of one more run of
# each under strace: from the download's first request sent (the app's
# playlist action, curl's first segment) to the last segment in place (the
# app's rename, curl's close). Rounds (ROUNDS, default 3) alternate who goes first; medians with their
# spread. Installs curl and strace from Debian packages when missing. Not
# for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

rounds=${ROUNDS:-3}
ensure_tools curl strace python3
build_bench matchday matchday-sample-server
make_download_data "$work/data"
start_sample_server "$build" "$work/data"
app=$build/app/matchday
mkdir -p "$work/curl"
curl_config "$work/curl.cfg" "${sample_url}media/hls/bulk-stream/" 0 200 "$work/curl"
printf 'open video 105\nquit\n' >"$work/page.txt"

page_only() { "$app" --home "$work/home" --api "$sample_url" --store "$sample_url" --script "$work/page.txt"; }
curl_all() { "${tracer[@]}" curl -s --fail "$@" -K "$work/curl.cfg"; }  # curl_all [OPTIONS]: the 200 segments
curl_whole() { [ "$(cat "$work"/curl/*.ts | wc -c)" -eq $((200 << 20)) ] || { echo "curl's segments are short" >&2; exit 1; }; }
clear_curl() { rm -f "$work"/curl/*.ts; }
# curl_run NAME [OPTIONS]: timed, then once more under strace, each checked.
curl_run() {
    local name=$1
    shift
    timed_and_traced hls200 "$name" 'GET /media/hls/bulk-stream/' clear_curl curl_whole curl_all "$@"
}

print_load "before"
results=$work/results
: >"$results"
for round in $(seq 1 "$rounds"); do
    while read -r name; do
        case $name in
            curl) curl_run curl-one-at-a-time ;;
            curl8) curl_run curl-8-at-once --parallel --parallel-max 8 ;;
            app) app_download_timed_and_traced "$app" hls200 105 'a=parseM3u8' ;;
            page)
                rm -rf "$work/home"
                timed seconds-hls200 app-page-only page_only ;;
        esac
    done < <(round_order "$round" curl curl8 app page)
done
print_load "after"
summarize "$results" curl-one-at-a-time
