#!/usr/bin/env bash
# HttpServer against nginx (one worker, sendfile on), both on 127.0.0.1 in
# the same run: wrk with 4 connections over 1 MiB segments (target: at
# least 90% of nginx's requests per second), and the peak RSS of the
# serving process while a 200 MiB file is fetched (target: under 32 MiB).
# Installs nginx and wrk from Debian packages when missing. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

duration=${DURATION:-10}
ensure_tools nginx wrk curl python3
build_bench bench_HttpServerBench
make_data "$work/www"

start_nginx "$work/www"
"$build/bench/bench_HttpServerBench" --serve "$work/www" >"$work/port" 2>"$work/server.err" &
server_pid=$!
pids+=($server_pid)
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
our_port=$(head -1 "$work/port")

cat >"$work/segments.lua" <<'LUA'
local i = 0
request = function()
    local path = "/seg/" .. i .. ".ts"
    i = (i + 1) % 200
    return wrk.format("GET", path)
end
LUA

rps() {
    wrk -t4 -c4 -d"${duration}s" -s "$work/segments.lua" "http://127.0.0.1:$1/" >"$work/wrk.log"
    grep -E "Non-2xx|Socket errors" "$work/wrk.log" >&2 || true  # a fast wrong answer is no win
    awk '/Requests\/sec/ {print $2}' "$work/wrk.log"
}
nginx_rps=$(rps "$nginx_port")
ours_rps=$(rps "$our_port")
# Once more in the other order, so warm-up favours neither.
ours_rps2=$(rps "$our_port")
nginx_rps2=$(rps "$nginx_port")

for _ in 1 2 3; do curl -s -o /dev/null "http://127.0.0.1:$our_port/big.bin"; done
peak=$(awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$server_pid/status")

python3 - "$nginx_rps" "$ours_rps" "$nginx_rps2" "$ours_rps2" "$peak" <<'PY'
import sys
n1, o1, n2, o2, peak = map(float, sys.argv[1:])
n, o = (n1 + n2) / 2, (o1 + o2) / 2
print(f"1 MiB segments, 4 connections: nginx {n:.0f} req/s, HttpServer {o:.0f} req/s, ratio {o / n:.2f} (goal >= 0.9)")
print(f"HttpServer peak RSS after serving 200 MiB three times: {peak:.1f} MiB (goal < 32)")
PY
