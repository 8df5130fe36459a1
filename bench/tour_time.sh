#!/usr/bin/env bash
# The guided tour (scripts/tour.txt, as scripts/demo.sh runs it) timed as a
# whole process of the app, each run in a fresh app home against a fresh
# sample server on 127.0.0.1 (the tour adds a comment, so a server is not
# reused). With BASELINE=<git revision>, that revision's app takes the
# same tour in alternating rounds, and each snapshot is compared pixel by
# pixel with the baseline's (a playing video's picture moves with time
# and may differ by itself). Rounds: ROUNDS (default 3). Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

rounds=${ROUNDS:-3}
ensure_tools python3
build_bench matchday matchday-sample-server
build_baseline matchday matchday-sample-server

# run_tour BUILD SNAPSHOTS: the app of BUILD takes the tour in a fresh
# home against the server running, its snapshots in SNAPSHOTS.
run_tour() {
    rm -rf "$work/home" "$2"
    "$1/app/matchday" --home "$work/home" --api "$sample_url" --store "$sample_url" \
        --wechat-api "$sample_url" --weibo-api "$sample_url" \
        --script "$repo/scripts/tour.txt" --snapshots "$2"
}

# tour NAME BUILD SNAPSHOTS: one timed tour against a fresh sample server.
tour() {
    start_sample_server "$2"
    timed seconds "$1" run_tour "$2" "$3"
    kill "$sample_pid" 2>/dev/null || true
    wait "$sample_pid" 2>/dev/null || true
}

print_load "before"
results=$work/results
: >"$results"
names=(app)
[ -n "$baseline_build" ] && names+=(baseline)
for round in $(seq 1 "$rounds"); do
    while read -r name; do
        case $name in
            app) tour tour "$build" "$work/shots-app" ;;
            baseline) tour tour-baseline "$baseline_build" "$work/shots-baseline" ;;
        esac
    done < <(round_order "$round" "${names[@]}")
done
print_load "after"
summarize "$results" "$([ -n "$baseline_build" ] && echo tour-baseline)"

[ -n "$baseline_build" ] || exit 0
echo "== snapshots of the last round against the baseline's (pixels that differ)"
python3 - "$work/shots-app" "$work/shots-baseline" <<'PY'
import os, struct, sys, zlib

def pixels(path):
    """RGBA rows of an 8-bit, non-interlaced PNG (as cairo writes them)."""
    data = open(path, "rb").read()
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            channels = {2: 3, 6: 4}[colour]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, channels, rows

mine, theirs = sys.argv[1], sys.argv[2]
for name in sorted(set(os.listdir(mine)) | set(os.listdir(theirs))):
    a, b = os.path.join(mine, name), os.path.join(theirs, name)
    if not (os.path.exists(a) and os.path.exists(b)):
        print(f"{name}: only in {'the app' if os.path.exists(a) else 'the baseline'}")
        continue
    if open(a, "rb").read() == open(b, "rb").read():
        print(f"{name}: the same")
        continue
    (w, n, ra), (_, _, rb) = pixels(a), pixels(b)
    differ = sum(1 for x, y in zip(ra, rb) for i in range(0, len(x), n) if x[i:i + n] != y[i:i + n])
    print(f"{name}: {differ} pixels differ")
PY
