#!/usr/bin/env bash
# The app's HLS download of 200 real MPEG-TS segments of about 1 MiB (video
# 110 playing them from the sample server: `matchday --script` opens its
# page, taps download, waits with `downloaded 110`, quits; a fresh app home
# each run) against ffmpeg's own HLS reader copying the same stream to a
# file (`ffmpeg -i URL -c copy out.ts`) and curl fetching its 200 segments
# 8 at once, all from the sample server on 127.0.0.1 and each timed as a
# whole process (start to exit); emptying the app home or the output and
# checking the files are outside the timing. "app page only" is the app's
# run without the download. Beside them, the transfer alone of one more run
# of each under strace: from the download's first request sent (the app's
# playlist action, ffmpeg's playlist, curl's first segment) to the last
# file in place (the app's rename of its last segment, the close of
# ffmpeg's output or of curl's last segment). Rounds (ROUNDS, default 3) alternate who goes first;
# medians with their spread.
# The segments are made once with ffmpeg (one second of 8 Mbit/s MPEG-2
# video each) and kept in the build folder. Installs ffmpeg and curl from
# Debian packages when missing, strace too. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

rounds=${ROUNDS:-3}
ensure_tools ffmpeg curl strace python3
build_bench matchday matchday-sample-server

media=$build/hls-media
if [ ! -f "$media/seg/index.m3u8" ] || [ "$(find "$media/seg" -name '*.ts' | wc -l)" -ne 200 ]; then
    echo "making 200 MPEG-TS segments with ffmpeg (once)" >&2
    rm -rf "$media" && mkdir -p "$media/seg"
    ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 5000 \
        -c:v mpeg2video -b:v 8M -minrate 8M -maxrate 8M -bufsize 4M -g 25 \
        -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename "$media/seg/%d.ts" "$media/seg/index.m3u8"
fi
count=$(find "$media/seg" -name '*.ts' | wc -l)
[ "$count" -eq 200 ] || { echo "expected 200 segments, ffmpeg made $count" >&2; exit 1; }
bytes=$(cat "$media"/seg/*.ts | wc -c)
make_download_data "$work/data" "$media/seg"
start_sample_server "$build" "$work/data"
app=$build/app/matchday
url="${sample_url}media/hls/bench-real/index.m3u8"
mkdir -p "$work/curl"
curl_config "$work/curl.cfg" "${sample_url}media/hls/bench-real/" 0 200 "$work/curl"
printf 'open video 110\nquit\n' >"$work/page.txt"

page_only() { "$app" --home "$work/home" --api "$sample_url" --store "$sample_url" --script "$work/page.txt"; }
clear_ffmpeg() { rm -f "$work/out.ts"; }
ffmpeg_copy() { "${tracer[@]}" ffmpeg -nostdin -loglevel error -i "$url" -c copy -f mpegts "$work/out.ts"; }
# A copy that lost the stream is no win: it holds nearly every byte.
ffmpeg_whole() { [ "$(stat -c %s "$work/out.ts")" -gt $((bytes * 9 / 10)) ] || { echo "ffmpeg's copy is short" >&2; exit 1; }; }
clear_curl() { rm -f "$work"/curl/*.ts; }
curl8() { "${tracer[@]}" curl -s --fail --parallel --parallel-max 8 -K "$work/curl.cfg"; }
curl_whole() { [ "$(cat "$work"/curl/*.ts | wc -c)" -eq "$bytes" ] || { echo "curl's segments are short" >&2; exit 1; }; }

print_load "before"
results=$work/results
: >"$results"
for round in $(seq 1 "$rounds"); do
    while read -r name; do
        case $name in
            ffmpeg) timed_and_traced hls200 ffmpeg-c-copy 'GET /media/hls/bench-real/' clear_ffmpeg ffmpeg_whole ffmpeg_copy ;;
            curl8) timed_and_traced hls200 curl-8-at-once 'GET /media/hls/bench-real/' clear_curl curl_whole curl8 ;;
            app) app_download_timed_and_traced "$app" hls200 110 'a=parseM3u8' ;;
            page)
                rm -rf "$work/home"
                timed seconds-hls200 app-page-only page_only ;;
        esac
    done < <(round_order "$round" ffmpeg curl8 app page)
done
print_load "after"
echo "stream: $((bytes >> 20)) MiB in 200 segments"
summarize "$results" ffmpeg-c-copy
