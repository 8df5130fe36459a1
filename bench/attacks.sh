#!/usr/bin/env bash
# The hostile-peer attacks against the embedded server (HttpServer, via
# bench_HttpServerBench --serve) and the sample server, each server alone,
# each attack from another process on 127.0.0.1 for ATTACK_SECONDS
# (default 8):
#   body:       4 POSTs announcing Content-Length: 1500000000, sending as fast as they can;
#   ranges50:   4 clients in a loop asking a 4 MiB file for 50 ranges "0-,0-,...";
#   ranges1000: the same with 1,000 ranges;
#   headers:    2 clients each sending 60 MB of "X: a" header lines;
#   barelf:     300 clients sending "GET /lookup HTTP/1.1\r\nHost: x\n\n", then a
#               header line every 3 s;
#   slowbody:   258 clients POSTing Content-Length: 100000 at a byte a second;
#   slowform:   258 clients POSTing a 4,000-byte form (within the sample server's
#               limit) at a byte a second.
# During each attack a normal request is timed with curl three times (-m 10),
# and the server's peak resident memory over the attack is read (VmHWM,
# reset before each attack). Fails when a normal request takes longer than
# ANSWER_BOUND_MS (default 1000) or the peak passes RSS_BOUND_MB (default 100).
# nginx (bench_common.sh's, a worker per core; its peak summed over its
# processes) meets the same attacks as the peer; its figures are shown, not
# bounded.
# Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

seconds=${ATTACK_SECONDS:-8}
answer_bound=${ANSWER_BOUND_MS:-1000}
rss_bound=${RSS_BOUND_MB:-100}
ensure_tools nginx curl python3
build_bench bench_HttpServerBench matchday-sample-server

mkdir -p "$work/www"
printf '#EXTM3U\n#EXTINF:10,\n0.ts\n#EXT-X-ENDLIST\n' >"$work/www/index.m3u8"
head -c 4194304 /dev/urandom >"$work/www/bulk-file.mp4"

cat >"$work/attack.py" <<'PY'
# attack.py PORT MODE PATH SECONDS: runs the attack until SECONDS pass.
import socket, sys, threading, time
port, mode, path, seconds = int(sys.argv[1]), sys.argv[2], sys.argv[3], float(sys.argv[4])
end = time.time() + seconds

def connect():
    s = socket.socket()
    s.connect(("127.0.0.1", port))
    return s

def body():
    try:
        s = connect()
        s.sendall(b"POST %s HTTP/1.1\r\nHost: x\r\nContent-Length: 1500000000\r\n\r\n" % path.encode())
        chunk = b"\0" * 65536
        while time.time() < end:
            s.send(chunk)
    except OSError:
        pass

def ranges(count):
    head = b"GET %s HTTP/1.1\r\nHost: x\r\nRange: bytes=%s\r\nConnection: close\r\n\r\n" % (
        path.encode(), b",".join([b"0-"] * count))
    while time.time() < end:
        try:
            s = connect()
            s.sendall(head)
            while s.recv(1 << 20):
                pass
            s.close()
        except OSError:
            pass

def headers():
    try:
        s = connect()
        s.sendall(b"GET %s HTTP/1.1\r\n" % path.encode())
        lines = b"X: a\r\n" * 100000
        for _ in range(100):  # 60 MB
            if time.time() >= end:
                break
            s.sendall(lines)
    except OSError:
        pass

def slow(count, opening, trickle, interval):
    socks = []
    for _ in range(count):
        try:
            s = connect()
            s.sendall(opening)
            socks.append(s)
        except OSError:
            pass
    while time.time() < end:
        for s in list(socks):
            try:
                s.send(trickle, socket.MSG_DONTWAIT)
            except OSError:
                socks.remove(s)
        time.sleep(interval)

workers = {
    "body": lambda: [threading.Thread(target=body) for _ in range(4)],
    "ranges50": lambda: [threading.Thread(target=ranges, args=(50,)) for _ in range(4)],
    "ranges1000": lambda: [threading.Thread(target=ranges, args=(1000,)) for _ in range(4)],
    "headers": lambda: [threading.Thread(target=headers) for _ in range(2)],
    "barelf": lambda: [threading.Thread(target=slow, args=(300, b"GET /lookup HTTP/1.1\r\nHost: x\n\n", b"X: a\n", 3))],
    "slowbody": lambda: [threading.Thread(target=slow, args=(
        258, b"POST /index.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n", b"a", 1))],
    "slowform": lambda: [threading.Thread(target=slow, args=(
        258, b"POST /index.php?c=zvnoFour&a=login HTTP/1.1\r\nHost: x\r\nContent-Length: 4000\r\n\r\n", b"a", 1))],
}[mode]()
for t in workers:
    t.daemon = True
    t.start()
while time.time() < end:
    time.sleep(0.2)
PY

failures=0

# attack NAME PID PORT URL PATH MODE: one attack, with its figures and bound checks.
attack() {
    local name=$1 pid=$2 port=$3 url=$4 path=$5 mode=$6 p
    local procs=("$pid" $(pgrep -P "$pid" || true))  # nginx's workers with their master
    for p in "${procs[@]}"; do echo 5 >"/proc/$p/clear_refs"; done  # resets the peak resident size
    python3 "$work/attack.py" "$port" "$mode" "$path" "$seconds" &
    local apid=$!
    sleep $((seconds / 3))
    local worst=0 t ms
    for _ in 1 2 3; do
        t=$(curl -s -o /dev/null -m 10 -w '%{time_total}' "$url" 2>/dev/null) || t=10
        ms=$(python3 -c "print(int(float('$t') * 1000))")
        [ "$ms" -gt "$worst" ] && worst=$ms
        sleep 0.5
    done
    wait "$apid" 2>/dev/null || true
    local peak
    peak=$(for p in "${procs[@]}"; do cat "/proc/$p/status" 2>/dev/null; done | awk '/VmHWM/ {k += $2} END {print int(k / 1024)}')
    local verdict=ok
    if [ "$name" = nginx ]; then
        verdict=peer
    elif [ "$worst" -gt "$answer_bound" ] || [ "$peak" -gt "$rss_bound" ]; then
        verdict=FAILED; failures=$((failures + 1))
    fi
    printf '%-16s %-11s normal request worst %5d ms (bound %d), peak RSS %4d MB (bound %d): %s\n' \
        "$name" "$mode" "$worst" "$answer_bound" "$peak" "$rss_bound" "$verdict"
    kill -0 "$pid" 2>/dev/null || { echo "$name: the server died"; failures=$((failures + 1)); }
}

print_load before

out=$work/port
"$build/bench/bench_HttpServerBench" --serve "$work/www" >"$out" 2>"$out.err" &
hpid=$!
pids+=($hpid)
for _ in $(seq 1 100); do [ -s "$out" ] && break; sleep 0.1; done
hport=$(head -1 "$out")
for mode in body ranges50 ranges1000 headers barelf slowbody; do
    attack "embedded server" "$hpid" "$hport" "http://127.0.0.1:$hport/index.m3u8" /bulk-file.mp4 "$mode"
done
kill "$hpid"; wait "$hpid" 2>/dev/null || true

start_sample_server "$build"
spid=${pids[-1]}
sport=${sample_url##*:}; sport=${sport%/}
for mode in body ranges50 ranges1000 headers barelf slowbody slowform; do
    path=/media/bulk-file.mp4
    [ "$mode" = body ] && path=/index.php
    attack "sample server" "$spid" "$sport" "${sample_url}index.php?c=zvnoFour&a=isSaleing" "$path" "$mode"
done

start_nginx "$work/www"
for mode in body ranges50 ranges1000 headers barelf slowbody; do
    attack nginx "$nginx_pid" "$nginx_port" "http://127.0.0.1:$nginx_port/index.m3u8" /bulk-file.mp4 "$mode"
done

print_load after
[ "$failures" -eq 0 ] || { echo "$failures bound(s) missed"; exit 1; }
