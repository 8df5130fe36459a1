#!/usr/bin/env bash
# The embedded server (HttpServer, via bench_HttpServerBench --serve) and the
# sample server, each started under `prlimit --nofile=1024`, against two
# attacks from another process on 127.0.0.1:
#   slow: 300 (SLOW) connections sending a request header one byte every 2 s;
#   idle: 1,500 (IDLE) connections that send nothing.
# Before, during (idle: once all are open; slow: ATTACK_WARMUP seconds, default
# 6, later) and after each attack, a normal request is timed with curl (-m 30; median of 5, and the
# worst); the server's open descriptors are sampled during the attack
# (goal: every normal request answered within 100 ms, descriptors below
# 1,024). nginx (bench_common.sh's, a worker per core, its descriptors
# summed over its processes) meets the same attacks as the peer.
# BASELINE=<git revision> measures that revision's servers too.
# Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

warmup=${ATTACK_WARMUP:-6}
slow=${SLOW:-300}
idle=${IDLE:-1500}
ensure_tools nginx curl python3 prlimit
build_bench bench_HttpServerBench matchday-sample-server
build_baseline bench_HttpServerBench matchday-sample-server

mkdir -p "$work/www"
printf '#EXTM3U\n#EXTINF:10,\n0.ts\n#EXT-X-ENDLIST\n' >"$work/www/index.m3u8"

cat >"$work/attack.py" <<'PY'
# attack.py PORT slow|idle COUNT: opens the connections, prints "ready",
# then holds them (slow: a header byte each every 2 s) until killed.
import socket, sys, time
port, mode, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
header = b"GET /index.m3u8 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "
socks = []
for _ in range(count):
    s = socket.socket()
    s.setblocking(True)
    try:
        s.connect(("127.0.0.1", port))
        socks.append(s)
    except OSError:
        s.close()
print("ready", len(socks), flush=True)
sent = 0
while True:
    if mode == "slow":
        byte = header[sent:sent + 1] or b"x"
        for s in list(socks):
            try:
                s.send(byte, socket.MSG_DONTWAIT)
            except OSError:
                socks.remove(s)
        sent += 1
        time.sleep(2)
    else:
        time.sleep(1)
PY

# timed URL: one request's seconds, or "fail"
timed() {
    local t
    if t=$(curl -s -o /dev/null -m 30 -w '%{time_total}' "$1" 2>/dev/null); then echo "$t"; else echo fail; fi
}

# measure LABEL URL: five timed requests -> "median worst"
measure() {
    local times=()
    for _ in 1 2 3 4 5; do times+=("$(timed "$1")"); done
    python3 - "${times[@]}" <<'PY'
import statistics, sys
t = sys.argv[1:]
ok = [float(x) * 1000 for x in t if x != "fail"]
failed = len(t) - len(ok)
if not ok:
    print(f"no answer (5 of 5 failed)")
else:
    print(f"median {statistics.median(ok):.1f} ms, worst {max(ok):.1f} ms" + (f", {failed} failed" if failed else ""))
PY
}

fds() {  # the open descriptors of PID and its children (nginx's workers)
    local p n=0
    for p in "$1" $(pgrep -P "$1" || true); do n=$((n + $(ls "/proc/$p/fd" 2>/dev/null | wc -l))); done
    echo "$n"
}

# attack NAME PID PORT URL
attack() {
    local name=$1 pid=$2 port=$3 url=$4
    echo "$name: before: $(measure "$url"), $(fds "$pid") descriptors"
    for spec in "slow $slow" "idle $idle"; do
        set -- $spec
        echo 0 >"$work/peak"
        python3 "$work/attack.py" "$port" "$1" "$2" >"$work/attack.out" &
        local apid=$!
        # The server's descriptors, sampled from the attack's start to its end.
        (peak=0; while kill -0 "$apid" 2>/dev/null; do
            now=$(fds "$pid"); [ "$now" -gt "$peak" ] && { peak=$now; echo "$peak" >"$work/peak"; }
            sleep 0.1
        done) &
        local spid=$!
        for _ in $(seq 1 300); do grep -q ready "$work/attack.out" 2>/dev/null && break; sleep 0.1; done
        # Slow clients have sent a few bytes by then; idle ones are all open.
        [ "$1" = slow ] && sleep "$warmup" || sleep 1
        local during
        during=$(measure "$url")
        kill "$apid"; wait "$apid" 2>/dev/null || true
        wait "$spid" 2>/dev/null || true
        echo "$name: during $1 ($(cut -d' ' -f2 "$work/attack.out") of $2 connected): $during, peak $(cat "$work/peak") descriptors$([ "$name" = nginx ] || echo " (limit 1024)")"
        sleep 1
        echo "$name: after $1: $(measure "$url")"
    done
}

# run_build LABEL BUILD_DIR
run_build() {
    local out=$work/port-$RANDOM
    prlimit --nofile=1024:1024 "$2/bench/bench_HttpServerBench" --serve "$work/www" >"$out" 2>"$out.err" &
    local hpid=$!
    pids+=($hpid)
    for _ in $(seq 1 100); do [ -s "$out" ] && break; sleep 0.1; done
    local hport
    hport=$(head -1 "$out")
    attack "$1 embedded server" "$hpid" "$hport" "http://127.0.0.1:$hport/index.m3u8"
    kill "$hpid"; wait "$hpid" 2>/dev/null || true

    out=$work/sample-$RANDOM
    prlimit --nofile=1024:1024 "$2/tools/sample-server/matchday-sample-server" --port 0 >"$out" 2>"$out.err" &
    local spid=$!
    pids+=($spid)
    for _ in $(seq 1 100); do [ -s "$out" ] && break; sleep 0.1; done
    local surl sport
    surl=$(head -1 "$out")
    sport=${surl##*:}; sport=${sport%/}
    attack "$1 sample server" "$spid" "$sport" "${surl}index.php?c=zvnoFour&a=isSaleing"
    kill "$spid"; wait "$spid" 2>/dev/null || true
}

echo "cores: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
run_build "this tree:" "$build"
start_nginx "$work/www"
attack "nginx" "$nginx_pid" "$nginx_port" "http://127.0.0.1:$nginx_port/index.m3u8"
[ -n "$baseline_build" ] && run_build "baseline $BASELINE:" "$baseline_build"
true
