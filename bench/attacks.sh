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
# attack.py PORT MODE PATH SECONDS: runs the attack until SECONDS pass; the
# reader checks (pausedread, small) print what they saw instead.
import socket, sys, threading, time
port, mode, path, seconds = int(sys.argv[1]), sys.argv[2], sys.argv[3], float(sys.argv[4])
end = time.time() + seconds

def connect(rcvbuf=None):
    s = socket.socket()
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.connect(("127.0.0.1", port))
    return s

def opened(count, opening, rcvbuf=None):
    """count connections that sent `opening`, those the server took."""
    socks = []
    for _ in range(count):
        try:
            s = connect(rcvbuf)
            s.sendall(opening)
            socks.append(s)
        except OSError:
            pass
    return socks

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
    socks = opened(count, opening)
    while time.time() < end:
        for s in list(socks):
            try:
                s.send(trickle, socket.MSG_DONTWAIT)
            except OSError:
                socks.remove(s)
        time.sleep(interval)

def slowread():
    socks = opened(270, (b"GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % path.encode()) * 20, 4096)
    for s in socks:
        s.setblocking(False)
    while time.time() < end:
        for s in list(socks):
            try:
                s.recv(65536)
            except BlockingIOError:
                pass
            except OSError:
                socks.remove(s)
        time.sleep(0.5)

def pausedread():
    s = connect()
    s.settimeout(30)
    s.sendall(b"GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % path.encode())
    got, total, paused = bytearray(), 0, False
    while True:
        try:
            b = s.recv(1 << 16)
        except OSError:
            break
        if not b:
            break
        total += len(b)
        if len(got) < 65536:
            got += b  # the head
        if not paused and total >= 1 << 20:
            paused = True
            time.sleep(4)
    head, _, _ = bytes(got).partition(b"\r\n\r\n")
    length = [l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")]
    want = int(length[0].split(b":")[1]) if length else -1
    print(total - len(head) - 4, want)

def small():
    def exchange(data):
        s = connect()
        s.settimeout(3)
        s.sendall(data)
        got = b""
        try:
            while True:
                b = s.recv(65536)
                if not b:
                    break
                got += b
        except OSError:
            pass
        return got
    keep = exchange(b"GET %s HTTP/1.0\r\nConnection: keep-alive\r\n\r\nGET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
                    % (path.encode(), path.encode()))
    slash = exchange(b"GET %s/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % path.encode())
    colon = exchange(b"POST %s HTTP/1.1\r\nHost: x\r\nTransfer-Encoding : chunked\r\nContent-Length: 5\r\n\r\nhello" % path.encode())
    status = lambda r: r.split(b"\r\n", 1)[0].split(b" ")[1].decode() if r.startswith(b"HTTP/") else "none"
    print(keep.count(b"HTTP/1.1 200"), status(slash), status(colon))

checks = {"pausedread": pausedread, "small": small}
if mode in checks:
    checks[mode]()
    sys.exit()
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
    "slowread": lambda: [threading.Thread(target=slowread)],
}[mode]()
for t in workers:
    t.daemon = True
    t.start()
while time.time() < end:
    time.sleep(0.2)
PY

failures=0

# resident_mb FIELD PID...: the sum of /proc status FIELD (VmHWM: the peak,
# VmRSS: now) over the processes, in MB.
resident_mb() {
    local field=$1 p
    shift
    for p in "$@"; do cat "/proc/$p/status" 2>/dev/null; done | awk -v f="$field:" '$1 == f {k += $2} END {print int(k / 1024)}'
}

# worst_normal_ms URL LIMIT PAUSE: the slowest of three normal requests
# (curl -m LIMIT, PAUSE seconds apart) in ms; one that fails counts as LIMIT.
worst_normal_ms() {
    local url=$1 limit=$2 pause=$3 worst=0 t ms
    for _ in 1 2 3; do
        t=$(curl -s -o /dev/null -m "$limit" -w '%{time_total}' "$url" 2>/dev/null) || t=$limit
        ms=$(python3 -c "print(int(float('$t') * 1000))")
        [ "$ms" -gt "$worst" ] && worst=$ms
        sleep "$pause"
    done
    echo "$worst"
}

# judge NAME TEST...: sets verdict: "peer" for nginx (its figures are shown,
# not bounded), else "FAILED" (counted in failures) when the command TEST
# succeeds, a bound missed, else "ok".
judge() {
    local name=$1
    shift
    if [ "$name" = nginx ]; then
        verdict=peer
    elif "$@"; then
        verdict=FAILED; failures=$((failures + 1))
    else
        verdict=ok
    fi
}

# start_embedded_server DIR: bench_HttpServerBench serving DIR; sets
# embedded_pid and embedded_port.
start_embedded_server() {
    local out=$work/embedded-$RANDOM
    "$build/bench/bench_HttpServerBench" --serve "$1" >"$out" 2>"$out.err" &
    embedded_pid=$!
    pids+=($embedded_pid)
    for _ in $(seq 1 100); do [ -s "$out" ] && break; sleep 0.1; done
    embedded_port=$(head -1 "$out")
}

# under_attack PID URL LIMIT PAUSE SETTLE ARGS...: runs attack.py ARGS
# against the server PID and, SETTLE seconds in, times normal requests to URL
# (worst_normal_ms URL LIMIT PAUSE); sets worst and peak, the server's peak
# resident MB over the attack, its children (nginx's workers) included.
under_attack() {
    local pid=$1 url=$2 limit=$3 pause=$4 settle=$5 p apid
    shift 5
    local procs=("$pid" $(pgrep -P "$pid" || true))
    for p in "${procs[@]}"; do echo 5 >"/proc/$p/clear_refs"; done  # resets the peak resident size
    python3 "$work/attack.py" "$@" &
    apid=$!
    sleep "$settle"
    worst=$(worst_normal_ms "$url" "$limit" "$pause")
    wait "$apid" 2>/dev/null || true
    peak=$(resident_mb VmHWM "${procs[@]}")
}

# attack NAME PID PORT URL PATH MODE: one attack, with its figures and bound checks.
attack() {
    local name=$1 pid=$2 port=$3 url=$4 path=$5 mode=$6 worst peak verdict
    under_attack "$pid" "$url" 10 0.5 $((seconds / 3)) "$port" "$mode" "$path" "$seconds"
    judge "$name" [ "$worst" -gt "$answer_bound" -o "$peak" -gt "$rss_bound" ]
    printf '%-16s %-11s normal request worst %5d ms (bound %d), peak RSS %4d MB (bound %d): %s\n' \
        "$name" "$mode" "$worst" "$answer_bound" "$peak" "$rss_bound" "$verdict"
    kill -0 "$pid" 2>/dev/null || { echo "$name: the server died"; failures=$((failures + 1)); }
}

# ---------------------------------------------------------------------------
# The app against hostile peers (release app, driven by a script), each run
# in a fresh home against the sample server over a copy of its data, with a
# Python helper on 127.0.0.1 as the hostile peer:
#   page-errors:      a 405 KB page, <div> x 1,000 then </x> x 100,000 (a
#                     parse error each), then the video;
#   page-nul:         16 MiB of NUL bytes, then the video;
#   page-formatting:  16 MiB of <p><b><big>...<u>x</p> (nested formatting);
#   page-attrs100k:   one <div> with 100,000 attributes, then the video;
#   page-attrs1m:     the same with 1,000,000;
#   api-32mib:        every request answered with 32 MiB of {"data":[{},{},...]};
#   segment-endless:  an HLS download whose segment streams zeros, no length;
#   mp4-endless:      an mp4 download streaming zeros, no length;
#   segments-empty:   an HLS download whose three segments are 0 bytes.
# Each run's peak RSS, the seconds until the page was answered (played, or
# the play button back) or the download ended, the seconds quit took, and
# after a hostile page a normal one opened and played. Fails when the app
# does not exit 0, the peak passes APP_RSS_BOUND_MB (default 300), quit
# takes over QUIT_BOUND_S (default 5), a page is not answered, a normal
# page does not play, or a hostile download does not fail with its bytes gone.
# Run alone with ATTACKS=app.
app_attacks() {
    local app_rss_bound=${APP_RSS_BOUND_MB:-300} quit_bound=${QUIT_BOUND_S:-5}
    build_bench matchday matchday-sample-server
    local app=$build/app/matchday
    cat >"$work/hostile.py" <<'PY'
# hostile.py PORT MODE SAMPLE_URL: MODE "pages" serves /page/<kind> and the
# endless and empty media, and forwards the API to the sample server but
# for the playlist action; MODE "bigjson" answers every request with 32 MiB.
import http.client, http.server, json, socketserver, sys, urllib.parse
port, mode, sample = int(sys.argv[1]), sys.argv[2], sys.argv[3]
video = b"<video src='%smedia/goal-clip.mp4'></video>" % sample.encode()
formatting = b"<p><b><big><code><em><font><i><s><small><strike><strong><tt><u>x</p>"
def attrs(n): return b"<div" + b"".join(b" a%d" % i for i in range(n)) + b">"
pages = {
    "errors": b"<div>" * 1000 + b"</x>" * 100000 + video,
    "nul": b"\0" * (16 << 20) + video,
    "formatting": formatting * ((16 << 20) // len(formatting)) + video,
    "attrs100k": attrs(100000) + video,
    "attrs1m": attrs(1000000) + video,
}
big = b'{"status":"200","data":[' + b",".join([b"{}"] * ((32 << 20) // 3 - 20)) + b"]}"
zeros = b"\0" * (1 << 20)
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def send(self, status, body, ctype):
        self.send_response(status); self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body))); self.end_headers(); self.wfile.write(body)
    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if mode == "bigjson": return self.send(200, big, "application/json")
        path = self.path
        if path.startswith("/page/"): return self.send(200, pages[path[6:]], "text/html; charset=utf-8")
        if path.startswith("/endless"):  # zeros until the reader hangs up, no length
            self.send_response(200); self.send_header("Content-Type", "video/mp4"); self.end_headers()
            while True: self.wfile.write(zeros)
        if path.startswith("/empty"): return self.send(200, b"", "video/mp2t")
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query)
        query.update(urllib.parse.parse_qs(body.decode("utf-8", "replace")))
        if query.get("a") == ["parseM3u8"]:
            url = query.get("url", [""])[0]
            kind = "empty" if "empty" in url else "endless"
            n = 3 if kind == "empty" else 1
            reply = {"status": "200", "data": ["http://127.0.0.1:%d/%s%d.ts" % (port, kind, i) for i in range(n)],
                     "m3u8": "#EXTM3U\n#EXT-X-TARGETDURATION:10\n" + "".join("#EXTINF:10,\n%d.ts\n" % i for i in range(n)) + "#EXT-X-ENDLIST\n"}
            return self.send(200, json.dumps(reply).encode(), "application/json")
        u = urllib.parse.urlsplit(sample)
        c = http.client.HTTPConnection(u.hostname, u.port, timeout=30)
        headers = {k: v for k, v in self.headers.items() if k.lower() in ("cookie", "content-type")}
        c.request(self.command, path, body or None, headers)
        r = c.getresponse(); data = r.read()
        self.send_response(r.status)
        for k, v in r.getheaders():
            if k.lower() not in ("content-length", "connection", "transfer-encoding"): self.send_header(k, v)
        self.send_header("Content-Length", str(len(data))); self.end_headers(); self.wfile.write(data)
    do_GET = do_POST = answer
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    def handle_error(self, request, client_address): pass  # the app hanging up is expected
Server(("127.0.0.1", port), Handler).serve_forever()
PY
    cat >"$work/app_run.py" <<'PY'
# app_run.py OUT APP ARGS...: runs the app, notes when each "== " line came,
# and prints the marks, the quit time, the peak RSS and the exit status.
import resource, subprocess, sys, time
out, cmd = sys.argv[1], sys.argv[2:]
start = time.time(); marks = []
with open(out, "w") as log:
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    for line in p.stdout:
        log.write(line)
        if line.startswith("== ") and line.rstrip().endswith("=="): pass
        elif line.startswith("== "): marks.append((line[3:].strip(), time.time() - start))
    code = p.wait()
end = time.time() - start
quit_at = dict(marks).get("quit", end)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024
print(" ".join("%s %.1f s," % m for m in marks if m[0] != "quit"), "quit took %.2f s, peak RSS %d MB, exit %d" % (end - quit_at, peak, code))
PY
    # The data: videos 101-103, 106, 107 on hostile pages, 104 and 105 HLS
    # downloads of the endless and the empty segments, 108 an endless mp4.
    local hport
    hport=$(free_port)
    rm -rf "$work/app-data"
    cp -r "$repo/tools/sample-data" "$work/app-data"
    python3 - "$work/app-data" "$hport" <<'PY'
import json, sys
data, port = sys.argv[1], sys.argv[2]
videos = json.load(open(f"{data}/videos.json"))
pages = {"101": "errors", "102": "nul", "103": "formatting", "106": "attrs100k", "107": "attrs1m"}
for v in videos:
    if v["id"] in pages: v["video_url"] = f"http://127.0.0.1:{port}/page/{pages[v['id']]}"
    if v["id"] == "104": v["stream"] += "?endless"
    if v["id"] == "105": v["stream"] += "?empty"
    if v["id"] == "108": v["stream"], v["page"] = f"http://127.0.0.1:{port}/endless.mp4", "video"
json.dump(videos, open(f"{data}/videos.json", "w"), ensure_ascii=False)
PY
    start_sample_server "$build" "$work/app-data"
    python3 "$work/hostile.py" "$hport" pages "$sample_url" &
    pids+=($!)
    wait_for_port "$hport"
    local proxy="http://127.0.0.1:$hport/"

    # app_attack NAME API SCRIPT CHECK [EXIT]: one run; CHECK is a text the
    # output must hold, EXIT the app's status (default 0; 1 when the
    # script's one failed command is the hostile download's failure).
    app_attack() {
        local name=$1 api=$2 script=$3 check=$4 exit_status=${5:-0} figures verdict=ok
        rm -rf "$work/home-$name"
        printf '%b' "$script" >"$work/$name.txt"
        figures=$(prlimit --as=$((8 << 30)) python3 "$work/app_run.py" "$work/$name.out" "$app" --home "$work/home-$name" \
            --api "$api" --store "$api" --script "$work/$name.txt")
        local peak quit code
        peak=$(sed -n 's/.*peak RSS \([0-9]*\) MB.*/\1/p' <<<"$figures")
        quit=$(sed -n 's/.*quit took \([0-9.]*\) s.*/\1/p' <<<"$figures")
        code=$(sed -n 's/.*exit \([0-9]*\).*/\1/p' <<<"$figures")
        if [ "$code" != "$exit_status" ] || [ "$peak" -gt "$app_rss_bound" ] || python3 -c "import sys; sys.exit(not $quit > $quit_bound)" ||
            ! grep -q -- "$check" "$work/$name.out"; then
            verdict=FAILED; failures=$((failures + 1))
            tail -15 "$work/$name.out"
        fi
        printf '%-17s %s: %s\n' "$name" "$figures" "$verdict"
        # What the app logged of the attack: its failed loads, the first of them.
        echo "    $(grep -c '^load failed:' "$work/$name.out" || true) failed loads; $(grep -m1 '^load failed:' "$work/$name.out" | cut -c1-160)"
    }
    local after='back\nopen video 109\nexpect "player: playing" 20\necho == normal page plays\necho == quit\nquit\n'
    app_attack page-errors "$proxy" "network wifi\nopen video 101\nexpect \"player: playing\" 120\necho == answered\n$after" "== normal page plays"
    # Read within the parse's time bound it plays; past it the play button is back.
    app_attack page-nul "$proxy" "network wifi\nopen video 102\nwait 20\necho == answered\n$after" "== normal page plays"
    for n in 103:formatting 106:attrs100k 107:attrs1m; do
        app_attack "page-${n#*:}" "$proxy" "network wifi\nopen video ${n%%:*}\nexpect \"[play]\" 120\necho == answered\n$after" "== normal page plays"
    done
    local download='network wifi\nopen video %s\ntap "下到手机看"\nwait 3\necho == download started\ndownloaded %s\necho == download ended\necho == quit\nquit\n'
    for n in 104:segment-endless 108:mp4-endless 105:segments-empty; do
        app_attack "${n#*:}" "$proxy" "$(printf "$download" "${n%%:*}" "${n%%:*}")\n" "download ${n%%:*}: failed" 1
    done
    echo "disk left by the downloads: $(du -sm "$work"/home-*-endless "$work"/home-segments-empty | awk '{s += $1} END {print s}') MB"

    local bport
    bport=$(free_port)
    python3 "$work/hostile.py" "$bport" bigjson "$sample_url" &
    pids+=($!)
    wait_for_port "$bport"
    app_attack api-32mib "http://127.0.0.1:$bport/" 'wait 20\necho == quit\nquit\n' "values would pass"
}

print_load before
# ATTACKS=app runs the app's attacks alone.
if [ "${ATTACKS:-all}" = app ]; then
    app_attacks
    print_load after
    [ "$failures" -eq 0 ] || { echo "$failures bound(s) missed"; exit 1; }
    exit 0
fi

start_embedded_server "$work/www"
hpid=$embedded_pid hport=$embedded_port
for mode in body ranges50 ranges1000 headers barelf slowbody; do
    attack "embedded server" "$hpid" "$hport" "http://127.0.0.1:$hport/index.m3u8" /bulk-file.mp4 "$mode"
done
kill "$hpid"; wait "$hpid" 2>/dev/null || true

start_sample_server "$build"
for mode in body ranges50 ranges1000 headers barelf slowbody slowform; do
    path=/media/bulk-file.mp4
    [ "$mode" = body ] && path=/index.php
    attack "sample server" "$sample_pid" "$sample_port" "${sample_url}index.php?c=zvnoFour&a=isSaleing" "$path" "$mode"
done

start_nginx "$work/www"
for mode in body ranges50 ranges1000 headers barelf slowbody; do
    attack nginx "$nginx_pid" "$nginx_port" "http://127.0.0.1:$nginx_port/index.m3u8" /bulk-file.mp4 "$mode"
done

app_attacks

# ---- Server attacks, third round: slow and paused readers, first replies, small cases ----
# Each server alone (embedded, sample with its 16 MiB bulk-file and 200 MiB
# bulk-stream in memory, nginx as the peer):
#   slowread:   270 clients with SO_RCVBUF 4096, each sending 20 pipelined GETs
#               for a 16 MiB file and reading 64 KB every 0.5 s; a normal
#               request timed during it (bound ANSWER_BOUND_MS), peak RSS
#               (bound ROUND3_RSS_MB, default 300);
#   pausedread: a 64 MiB file (the sample server: its 16 MiB one) read 1 MiB,
#               paused 4 s, then read on: every byte must arrive;
#   firstreply: bench_FirstReplyCheck, 1,000 connections for 5 s: none may go unanswered;
#   small:      "Connection: keep-alive" in lower case on HTTP/1.0 keeps the
#               connection (2 answers), "/file/" is 404, and
#               "Transfer-Encoding : chunked" is 400.
server_reader_attacks() {
    local rss3=${ROUND3_RSS_MB:-300}
    build_bench bench_FirstReplyCheck
    mkdir -p "$work/www3"
    head -c $((16 << 20)) /dev/urandom >"$work/www3/bulk-file.mp4"
    head -c $((64 << 20)) /dev/urandom >"$work/www3/huge.mp4"
    printf 'small\n' >"$work/www3/small.txt"
    printf '#EXTM3U\n#EXTINF:10,\n0.ts\n#EXT-X-ENDLIST\n' >"$work/www3/index.m3u8"
    # reader_round NAME PID PORT NORMAL_URL FILE_PATH SMALL_PATH [PAUSED_PATH]
    reader_round() {
        local name=$1 pid=$2 port=$3 url=$4 file=$5 small=$6 verdict worst peak rest
        rest=$(resident_mb VmRSS "$pid" $(pgrep -P "$pid" || true))
        under_attack "$pid" "$url" 30 1 4 "$port" slowread "$file" 12
        judge "$name" [ "$worst" -gt "$answer_bound" -o "$peak" -gt "$rss3" ]
        printf '%-16s slowread    normal request worst %5d ms (bound %d), peak RSS %4d MB (bound %d, %d at rest): %s\n' \
            "$name" "$worst" "$answer_bound" "$peak" "$rss3" "$rest" "$verdict"

        local paused=${7:-$file}
        read -r got want < <(python3 "$work/attack.py" "$port" pausedread "$paused" 0)
        judge "$name" [ "$got" != "$want" ]
        printf '%-16s pausedread  %s: %d of %d bytes: %s\n' "$name" "$paused" "$got" "$want" "$verdict"

        read -r answered never replies < <("$build/bench/bench_FirstReplyCheck" --port "$port" --path "$small" --connections 1000 --seconds 5)
        judge "$name" [ "$never" -gt 0 ]
        printf '%-16s firstreply  1000 connections: %d answered, %d never, %d replies: %s\n' "$name" "$answered" "$never" "$replies" "$verdict"

        read -r keep slash colon < <(python3 "$work/attack.py" "$port" small "$small" 0)
        judge "$name" [ "$keep" != 2 -o "$slash" != 404 -o "$colon" != 400 ]
        printf '%-16s small       HTTP/1.0 keep-alive %s answers, "%s/" %s, "Transfer-Encoding :" %s: %s\n' \
            "$name" "$keep" "$small" "$slash" "$colon" "$verdict"
        kill -0 "$pid" 2>/dev/null || { echo "$name: the server died"; failures=$((failures + 1)); }
    }

    start_embedded_server "$work/www3"
    local hpid3=$embedded_pid hport3=$embedded_port
    reader_round "embedded server" "$hpid3" "$hport3" "http://127.0.0.1:$hport3/index.m3u8" /bulk-file.mp4 /small.txt /huge.mp4
    kill "$hpid3"; wait "$hpid3" 2>/dev/null || true

    make_download_data "$work/sample-data3"
    start_sample_server "$build" "$work/sample-data3"
    reader_round "sample server" "$sample_pid" "$sample_port" "${sample_url}index.php?c=zvnoFour&a=isSaleing" \
        /media/bulk-file.mp4 /index.php
    kill "$sample_pid"; wait "$sample_pid" 2>/dev/null || true

    start_nginx "$work/www3"
    reader_round nginx "$nginx_pid" "$nginx_port" "http://127.0.0.1:$nginx_port/index.m3u8" /bulk-file.mp4 /small.txt /huge.mp4
    kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true
}
server_reader_attacks
# ---- end of the server attacks, third round ----

print_load after
[ "$failures" -eq 0 ] || { echo "$failures bound(s) missed"; exit 1; }
