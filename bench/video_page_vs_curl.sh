#!/usr/bin/env bash
# bench_VideoPageBench's cases, each in its own process, in rounds (ROUNDS,
# default 3) alternating their order: opening a 1 MiB video page until its
# player holds the stream address, against libcurl fetching the same page
# and libcurl's fetch plus the page parse (the floor), all from the
# program's own server on 127.0.0.1 (its API requests go to a sample server
# it starts on a free port); medians in ms with their spread. Then the
# resident size after 10 and 100 pages opened and left. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

ensure_tools python3
build_bench bench_VideoPageBench
program=$build/bench/bench_VideoPageBench

print_load "before"
results=$work/results
: >"$results"
bench_ms_rounds "$program" ms-1MiB-page BM_ CurlFetchesTheVideoPage CurlFetchPlusPageParse \
    OpenPageUntilThePlayerHoldsTheStreamAddress
bench_ms "$program" BM_HundredPagesOpenedAndLeftKeepMemoryFlat 2>"$work/pages.txt" >/dev/null ||
    { cat "$work/pages.txt" >&2; exit 1; }
echo "100 pages opened and left: $(cat "$work/pages.txt")"
print_load "after"
summarize "$results" CurlFetchPlusPageParse
