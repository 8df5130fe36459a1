#!/usr/bin/env bash
# The app's download of a 16 MiB file (video 101 playing the sample server's
# bulk-file: `matchday --script` opens its page, taps download, waits with
# `downloaded 101`, quits; a fresh app home each run) against `curl -o` of
# the same address, both from the sample server on 127.0.0.1, each timed as
# a whole process (start to exit); emptying the app home or the output and
# checking the result are outside the timing. The app's figure holds its
# launch and page: "app page only" (the same run without the download)
# shows that part. Beside them, the transfer alone of one more run of each
# under strace: from the download's request sent to the file in place (the
# app's rename, curl's close). Rounds (ROUNDS, default 3) alternate who goes
# first; medians with their spread. Installs curl and strace from Debian
# packages when missing. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

rounds=${ROUNDS:-3}
ensure_tools curl strace python3
build_bench matchday matchday-sample-server
make_download_data "$work/data"
start_sample_server "$build" "$work/data"
app=$build/app/matchday
file_url="${sample_url}media/bulk-file.mp4"
printf 'open video 101\nquit\n' >"$work/page.txt"

page_only() { "$app" --home "$work/home" --api "$sample_url" --store "$sample_url" --script "$work/page.txt"; }
clear_curl() { rm -f "$work/curl.mp4"; }
curl_file() { "${tracer[@]}" curl -s --fail -o "$work/curl.mp4" "$file_url"; }
curl_whole() { [ "$(stat -c %s "$work/curl.mp4")" -eq $((16 << 20)) ] || { echo "curl's file is short" >&2; exit 1; }; }
# The download's own request: the player's requests (libavformat's, "Lavf") go first.
app_request='^(?!.*Lavf).*GET /media/bulk-file\.mp4'

print_load "before"
results=$work/results
: >"$results"
for round in $(seq 1 "$rounds"); do
    while read -r name; do
        case $name in
            curl) timed_and_traced 16MiB curl 'GET /media/bulk-file\.mp4' clear_curl curl_whole curl_file ;;
            app) app_download_timed_and_traced "$app" 16MiB 101 "$app_request" ;;
            page)
                rm -rf "$work/home"
                timed seconds-16MiB app-page-only page_only ;;
        esac
    done < <(round_order "$round" curl app page)
done
print_load "after"
summarize "$results" curl
# What the download itself costs the app's script: its run against the
# page alone plus curl's transfer (the target is 1.5 at most).
python3 - "$results" <<'PY'
import statistics, sys
from collections import defaultdict
runs = defaultdict(list)
for line in open(sys.argv[1]):
    group, name, value = line.split()[:3]
    runs[name].append(float(value))
app, page, curl = (statistics.median(runs[n]) for n in ("app", "app-page-only", "curl"))
print(f"app / (page only + curl): {app / (page + curl):.2f}")
PY
