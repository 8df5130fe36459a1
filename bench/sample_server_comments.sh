#!/usr/bin/env bash
# The sample server's comment reply for one video holding 1,000, 5,000 and
# 10,000 comments (bench_SampleServerCommentsBench: the server's program
# on 127.0.0.1, one kept-alive libcurl connection), each size in its own
# process, in rounds (ROUNDS, default 3) alternating their order; medians in
# ms with their spread and each size's ratio to 1,000 (target: 10,000 at
# most 12x, a reply built in time linear in its size). Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

ensure_tools python3
build_bench bench_SampleServerCommentsBench
program=$build/bench/bench_SampleServerCommentsBench

print_load "before"
results=$work/results
: >"$results"
bench_ms_rounds "$program" ms-comment-reply BM_CommentReply/ 1000 5000 10000
print_load "after"
summarize "$results" 1000
