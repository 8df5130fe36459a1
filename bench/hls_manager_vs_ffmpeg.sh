#!/usr/bin/env bash
# The download manager's end-to-end HLS download (200 real MPEG-TS segments
# of about 1 MiB, one at a time, a database write after each) against
# ffmpeg's own HLS reader copying the same stream to a file
# (`ffmpeg -i URL -c copy out.ts`), both from one nginx on 127.0.0.1, in
# alternating rounds (ROUNDS, default 3; medians of throughput).
# Goal: at least 1.2 times ffmpeg's throughput.
# The segments are made once with ffmpeg (one second of 8 Mbit/s MPEG-2
# video each) and kept in the build folder. Installs nginx and ffmpeg from
# Debian packages when missing. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

rounds=${ROUNDS:-3}
ensure_tools nginx ffmpeg python3
build_bench bench_DownloadManagerBench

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
mkdir -p "$work/www"
cp -r "$media/seg" "$work/www/seg"
chmod -R a+rX "$work/www"
start_nginx "$work/www"
url="http://127.0.0.1:$nginx_port/seg/index.m3u8"

manager() {  # prints the median seconds of one download over its iterations
    DOWNLOAD_BENCH_BASE_URL="http://127.0.0.1:$nginx_port/" "$build/bench/bench_DownloadManagerBench" \
        --benchmark_filter=BM_Manager_Hls200Segments --benchmark_out="$work/hls.json" \
        --benchmark_out_format=json >/dev/null 2>"$work/bench.err" || { cat "$work/bench.err" >&2; return 1; }
    python3 -c 'import json,sys,statistics
runs=[b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type")=="iteration"]
if not runs or any(b.get("error_occurred") for b in runs): sys.exit("the download did not finish")
print("%.3f" % statistics.median(b["real_time"] / 1000 for b in runs))' "$work/hls.json"
}
ffmpeg_copy() {  # the same for five copies by ffmpeg
    local times=()
    for _ in 1 2 3 4 5; do
        rm -f "$work/out.ts"
        local start end
        start=$(date +%s.%N)
        ffmpeg -nostdin -loglevel error -i "$url" -c copy -f mpegts "$work/out.ts"
        end=$(date +%s.%N)
        # A copy that lost the stream is no win: it holds nearly every byte.
        [ "$(stat -c %s "$work/out.ts")" -gt $((bytes * 9 / 10)) ] || { echo "ffmpeg's copy is short" >&2; return 1; }
        times+=("$(python3 -c "print(f'{$end - $start:.3f}')")")
    done
    python3 -c 'import statistics,sys; print(f"{statistics.median(map(float, sys.argv[1:])):.3f}")' "${times[@]}"
}

print_load "before"
results=()
for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
        f=$(ffmpeg_copy); m=$(manager)
    else
        m=$(manager); f=$(ffmpeg_copy)
    fi
    echo "  round $round: manager ${m} s, ffmpeg ${f} s for $bytes bytes"
    results+=("$f:$m")
done
print_load "after"

python3 - "$bytes" "${results[@]}" <<'PY'
import statistics, sys
size = int(sys.argv[1]) / 2**20
rounds = [tuple(map(float, r.split(":"))) for r in sys.argv[2:]]
f = statistics.median(size / x[0] for x in rounds)
m = statistics.median(size / x[1] for x in rounds)
ratio = statistics.median(x[0] / x[1] for x in rounds)
print(f"HLS, 200 MPEG-TS segments ({size:.0f} MiB) end to end: manager {m:.0f} MiB/s, "
      f"ffmpeg -c copy {f:.0f} MiB/s, median ratio {ratio:.2f} (goal >= 1.2)")
PY
