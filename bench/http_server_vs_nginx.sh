#!/usr/bin/env bash
# HttpServer against nginx (one worker per core, sendfile on), both on
# 127.0.0.1 in the same run: wrk over 1 MiB segments with 64 and with 4
# kept-alive connections (target: at least 90% of nginx's requests per
# second at each), in alternating rounds (ROUNDS, default 3; medians), and
# the peak RSS of the serving process after that and after a 200 MiB file
# is fetched three times (target: under 32 MiB).
# Installs nginx and wrk from Debian packages when missing. Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

duration=${DURATION:-10}
rounds=${ROUNDS:-3}
ensure_tools nginx wrk curl python3
build_bench bench_HttpServerBench
make_data "$work/www"

nginx_workers=auto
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

# rps PORT CONNECTIONS
rps() {
    local threads=$(( $2 < 4 ? $2 : 4 ))
    wrk -t"$threads" -c"$2" -d"${duration}s" -s "$work/segments.lua" "http://127.0.0.1:$1/" >"$work/wrk.log"
    grep -E "Non-2xx|Socket errors" "$work/wrk.log" >&2 || true  # a fast wrong answer is no win
    awk '/Requests\/sec/ {print $2}' "$work/wrk.log"
}

echo "cores: $(nproc), load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
results=()
for connections in 64 4; do
    for round in $(seq 1 "$rounds"); do
        # Alternate which goes first, so warm-up and the machine's other work favour neither.
        if [ $((round % 2)) -eq 1 ]; then
            n=$(rps "$nginx_port" "$connections"); o=$(rps "$our_port" "$connections")
        else
            o=$(rps "$our_port" "$connections"); n=$(rps "$nginx_port" "$connections")
        fi
        echo "  $connections connections, round $round: nginx $n req/s, HttpServer $o req/s"
        results+=("$connections:$n:$o")
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
serving_peak=$(awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$server_pid/status")

for _ in 1 2 3; do curl -s -o /dev/null "http://127.0.0.1:$our_port/big.bin"; done
peak=$(awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$server_pid/status")

python3 - "$serving_peak" "$peak" "${results[@]}" <<'PY'
import statistics, sys
serving_peak, peak = map(float, sys.argv[1:3])
by = {}
for r in sys.argv[3:]:
    c, n, o = r.split(":")
    by.setdefault(int(c), []).append((float(n), float(o)))
for c in sorted(by, reverse=True):
    n = statistics.median(x[0] for x in by[c])
    o = statistics.median(x[1] for x in by[c])
    ratio = statistics.median(x[1] / x[0] for x in by[c])
    print(f"1 MiB segments, {c} connections: nginx {n:.0f} req/s, HttpServer {o:.0f} req/s, "
          f"median ratio {ratio:.2f} (goal >= 0.9)")
print(f"HttpServer peak RSS after the wrk rounds: {serving_peak:.1f} MiB; "
      f"after serving 200 MiB three times: {peak:.1f} MiB (goal < 32)")
PY
