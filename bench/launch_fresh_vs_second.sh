#!/usr/bin/env bash
# A launch of the app in a fresh app home against a second launch in the
# same home: wall time of `matchday --for 0.001` (start-up, one turn of the
# main loop, exit) against the sample server on 127.0.0.1, rounds
# alternating, medians in ms; then the syncs (fsync, fdatasync) and
# renames of one launch of each kind, counted with strace.
#
#   bench/launch_fresh_vs_second.sh [ROUNDS]     (default 40)
#
# MATCHDAY_BIN=/path/to/matchday measures another build of the app;
# MATCHDAY_COMPARE=/path/to/other/matchday adds a second app, measured in the
# same alternating rounds (before/after figures from one run).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

rounds=${1:-40}
build_bench matchday matchday-sample-server >/dev/null
apps=("${MATCHDAY_BIN:-$build/app/matchday}")
[ -n "${MATCHDAY_COMPARE:-}" ] && apps+=("$MATCHDAY_COMPARE")
server=$build/tools/sample-server/matchday-sample-server

port=$(free_port)
"$server" --port "$port" >"$work/server.log" 2>&1 &
pids+=($!)
wait_for_port "$port"
api="http://127.0.0.1:$port/"

launch() {  # launch APP HOME: prints the wall time in microseconds
    local start end
    start=$(date +%s%N)
    "$1" --home "$2" --api "$api" --store "$api" --for 0.001 >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

median() { sort -n | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.1f", m / 1000 }'; }

for a in "${!apps[@]}"; do
    launch "${apps[$a]}" "$work/second-$a" >/dev/null  # the home every second launch finds
    : >"$work/fresh-$a.txt"
    : >"$work/second-$a.txt"
done
for i in $(seq 1 "$rounds"); do
    for a in "${!apps[@]}"; do
        launch "${apps[$a]}" "$work/fresh-home" >>"$work/fresh-$a.txt"
        rm -rf "$work/fresh-home"
        launch "${apps[$a]}" "$work/second-$a" >>"$work/second-$a.txt"
    done
done

count() {  # count APP HOME: syncs and renames of one launch
    strace -f -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o "$work/trace" \
        "$1" --home "$2" --api "$api" --store "$api" --for 0.001 >/dev/null 2>&1 || true
    echo "$(grep -cE 'fsync|fdatasync' "$work/trace") syncs, $(grep -c rename "$work/trace") renames"
}
for a in "${!apps[@]}"; do
    echo "app: ${apps[$a]}"
    echo "  launch, median of $rounds rounds (ms): fresh home $(median <"$work/fresh-$a.txt"), second launch $(median <"$work/second-$a.txt")"
    if command -v strace >/dev/null; then
        echo "  fresh home: $(count "${apps[$a]}" "$work/traced-$a")"
        echo "  second launch: $(count "${apps[$a]}" "$work/traced-$a")"
    fi
done
