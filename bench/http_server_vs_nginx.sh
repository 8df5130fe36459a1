#!/usr/bin/env bash
# HttpServer against nginx (bench_common.sh's: a worker per core, sendfile,
# keep-alive), both on 127.0.0.1 in the same run, over 1 MiB segments:
# - wrk at 4, 64, 256 and 1,000 kept-alive connections (threads: one per
#   connection, at most one per core), in alternating rounds (ROUNDS,
#   default 3; medians with their spread), with each server's own CPU time
#   per request (user + system from /proc, nginx's workers included).
#   Target: at least 90% of nginx's requests per second at each.
# - at each of those counts, bench_FirstReplyCheck (one epoll loop keeping
#   every connection busy with a 1 KiB file for CHECK_SECONDS, default 5;
#   small, so the bytes themselves take no time): the connections never
#   answered. nginx answers every one; a server that serves some
#   connections to the end while others wait does not.
# - the peak RSS of the serving process after that and after a 200 MiB
#   file is fetched three times (target: under 32 MiB).
# Installs nginx and wrk from Debian packages when missing. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

duration=${DURATION:-10}
rounds=${ROUNDS:-3}
check_seconds=${CHECK_SECONDS:-5}
counts=${CONNECTIONS:-"4 64 256 1000"}
ensure_tools nginx wrk curl python3
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
build_bench bench_HttpServerBench bench_FirstReplyCheck
make_data "$work/www"
head -c 1024 /dev/zero | tr '\0' x >"$work/www/small.txt"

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

# rps PORT CONNECTIONS PID: "<req/s> <server CPU µs per request>"
rps() {
    local before after
    before=$(cpu_seconds "$3")
    wrk -t"$(wrk_threads "$2")" -c"$2" -d"${duration}s" --timeout 10s -s "$work/segments.lua" \
        "http://127.0.0.1:$1/" >"$work/wrk.log"
    after=$(cpu_seconds "$3")
    grep -E "Non-2xx|Socket errors" "$work/wrk.log" >&2 || true  # a fast wrong answer is no win
    awk -v cpu="$(awk -v a="$after" -v b="$before" 'BEGIN { print a - b }')" \
        '/requests in/ { n = $1 } /Requests\/sec/ { r = $2 } END { printf "%s %.1f\n", r, n ? cpu * 1e6 / n : 0 }' "$work/wrk.log"
}

# never PORT CONNECTIONS: the connections that got no reply at all.
never() {
    local out
    out=$("$build/bench/bench_FirstReplyCheck" --port "$1" --path /small.txt --connections "$2" --seconds "$check_seconds")
    echo "${out}" | awk '{print $2}'
}

print_load "before"
results=$work/results
: >"$results"
for connections in $counts; do
    for round in $(seq 1 "$rounds"); do
        while read -r entry; do
            name=${entry%%:*} rest=${entry#*:}
            port=${rest%%:*} pid=${rest#*:}
            read -r r cpu <<<"$(rps "$port" "$connections" "$pid")"
            n=$(never "$port" "$connections")
            echo "  $connections connections, round $round: $name $r req/s, $cpu CPU µs/request, never answered $n"
            echo "req/s@$connections $name $r" >>"$results"
            echo "cpu-us-per-request@$connections $name $cpu" >>"$results"
            echo "never-answered@$connections $name $n" >>"$results"
        done < <(round_order "$round" "nginx:$nginx_port:$nginx_pid" "HttpServer:$our_port:$server_pid")
    done
done
print_load "after"
serving_peak=$(awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$server_pid/status")

for _ in 1 2 3; do curl -s -o /dev/null "http://127.0.0.1:$our_port/big.bin"; done
peak=$(awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$server_pid/status")

echo "1 MiB segments (goal: HttpServer >= 0.9x nginx; never answered 0):"
summarize "$results" nginx
echo "HttpServer peak RSS after the wrk rounds: $serving_peak MiB; after serving 200 MiB three times: $peak MiB (goal < 32)"
