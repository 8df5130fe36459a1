#!/usr/bin/env bash
# The sample server against clients that pile up its own data, and against
# hostile state files, each from another process on 127.0.0.1:
#   signups:    SIGNUPS (default 30000) registrations over 8 kept-alive
#               connections, in memory; sign-ups a second over the first
#               and the last 1,000;
#   signupsave: STATE_SIGNUPS (default 11000) registrations with a --state
#               file (each one saved, as the file is replaced whole);
#   comments:   COMMENTS (default 200000) comments of 600 bytes on video 101
#               over 8 connections, then video 101's list: its bytes,
#               comments and time (the app takes at most 32 MiB);
#   deepstate:  a state file with 300,000 nested "[" under "watch_later",
#               "accounts", "comments" and "day": refused with status 1
#               and the file named, no crash;
#   twoservers: a second server on a state file in use: refused with status 1;
#   killsaves:  8 times kill -9 during sign-ups with a --state file; what the
#               kills left beside the file (mode), then what is left after the
#               next start.
# During signups, signupsave and comments a normal request (videoOne) is
# timed with curl every 0.5 s, and the server's peak resident memory (VmHWM)
# is read. Fails when a normal request takes longer than ANSWER_BOUND_MS
# (default 1000), the peak passes RSS_BOUND_MB (default 300), a reply is
# larger than the app takes, or a state attack is not refused cleanly.
# Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

answer_bound=${ANSWER_BOUND_MS:-1000}
rss_bound=${RSS_BOUND_MB:-300}
ensure_tools curl python3
build_bench matchday-sample-server
server=$build/tools/sample-server/matchday-sample-server

cat >"$work/load.py" <<'PY'
# load.py PORT MODE COUNT: signup or comment, over 8 kept-alive connections.
import hashlib, http.client, json, os, sys, threading, time, urllib.parse
port, mode, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
tag = "%d%d" % (os.getpid(), int(time.time()))
done = [0]
stamps = []
lock = threading.Lock()

def session(conn):
    body = urllib.parse.urlencode({"email": "demo@example.com",
                                   "pwd": hashlib.md5(b"123456").hexdigest()})
    conn.request("POST", "/index.php?c=zvnoFour&a=login", body,
                 {"Content-Type": "application/x-www-form-urlencoded"})
    r = conn.getresponse()
    r.read()
    return r.getheader("Set-Cookie").split(";")[0]

def work(first, last):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    cookie = session(conn) if mode == "comment" else ""
    for i in range(first, last):
        if mode == "signup":
            form = {"email": "f%s-%d@example.com" % (tag, i), "pwd": "secret1", "nickname": "fan"}
            action = "register"
        else:
            form = {"video_id": "101", "comment": ("%d " % i + "x" * 600)[:600]}
            action = "addVideoComment"
        conn.request("POST", "/index.php?c=zvnoFour&a=" + action, urllib.parse.urlencode(form),
                     {"Content-Type": "application/x-www-form-urlencoded", "Cookie": cookie})
        r = conn.getresponse()
        status = json.loads(r.read())["status"]
        if status != "200":
            print("refused:", status)
            sys.exit(1)
        with lock:
            done[0] += 1
            if done[0] % 1000 == 0:
                stamps.append(time.time())

start = time.time()
per = count // 8
threads = [threading.Thread(target=work, args=(k * per, (k + 1) * per)) for k in range(8)]
for t in threads: t.start()
for t in threads: t.join()
end = time.time()
marks = [start] + stamps
first = 1000 / (marks[1] - marks[0]) if len(marks) > 1 else 0
last = 1000 / (marks[-1] - marks[-2]) if len(marks) > 2 else first
print("%d %ss in %.1f s: first 1,000 at %.0f/s, last 1,000 at %.0f/s" % (8 * per, mode, end - start, first, last))
PY

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# start STATEFILE|-: a server on port 0; sets pid and base.
start() {
    local out=$work/out-$RANDOM state=()
    [ "$1" != - ] && state=(--state "$1")
    "$server" --port 0 "${state[@]}" >"$out" 2>"$out.err" &
    pid=$!
    pids+=($pid)
    for _ in $(seq 1 100); do [ -s "$out" ] && break; sleep 0.1; done
    base=$(head -1 "$out")
    [ -n "$base" ] || { cat "$out.err"; return 1; }
    port=${base##*:}; port=${port%/}
}

# loaded NAME COMMAND...: runs COMMAND while timing a normal request every
# 0.5 s; prints the worst and the server's peak resident memory.
loaded() {
    local name=$1
    shift
    echo 5 >"/proc/$pid/clear_refs"
    "$@" &
    local lpid=$! worst=0 t ms
    while kill -0 "$lpid" 2>/dev/null; do
        t=$(curl -s -o /dev/null -m 10 -w '%{time_total}' "${base}index.php?c=zvnoFour&a=videoOne&video_id=102") || t=10
        ms=$(python3 -c "print(int(float('$t') * 1000))")
        [ "$ms" -gt "$worst" ] && worst=$ms
        sleep 0.5
    done
    wait "$lpid" || fail "$name: the load failed"
    local peak rss
    peak=$(awk '/VmHWM/ {print int($2 / 1024)}' "/proc/$pid/status")
    rss=$(awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$pid/status")
    printf '%-10s normal request worst %5d ms (bound %d), peak RSS %4d MB, now %4d MB (bound %d)\n' \
        "$name" "$worst" "$answer_bound" "$peak" "$rss" "$rss_bound"
    [ "$worst" -le "$answer_bound" ] || fail "$name: a normal request took $worst ms"
    [ "$peak" -le "$rss_bound" ] || fail "$name: peak $peak MB"
}

stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; }

print_load before

start -
loaded signups python3 "$work/load.py" "$port" signup "${SIGNUPS:-30000}"
stop

rm -f "$work/state.json"
start "$work/state.json"
loaded signupsave python3 "$work/load.py" "$port" signup "${STATE_SIGNUPS:-11000}"
stop

start -
loaded comments python3 "$work/load.py" "$port" comment "${COMMENTS:-200000}"
times=()
for _ in 1 2 3; do
    times+=($(curl -s -m 60 -o "$work/list.json" -w '%{time_total}' "${base}index.php?c=zvnoFour&a=videoComment&video_id=101"))
done
read -r bytes count ms < <(python3 -c "
import json, statistics, sys
body = open('$work/list.json', 'rb').read()
print(len(body), len(json.loads(body)['data']), int(statistics.median(map(float, sys.argv[1:])) * 1000))" "${times[@]}")
echo "comments   video 101's list: $bytes bytes, $count comments, median $ms ms; server now $(awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$pid/status") MB"
[ "$bytes" -le 33554432 ] || fail "comments: the list is larger than the app takes"
stop

for key in watch_later accounts comments day; do
    python3 -c "import sys; n = 300000; sys.stdout.write('{\"$key\":' + '[' * n + ']' * n + '}')" >"$work/deep.json"
    status=0
    t0=$(date +%s%N)
    "$server" --port 0 --state "$work/deep.json" >/dev/null 2>"$work/deep.err" || status=$?
    t1=$(date +%s%N)
    printf 'deepstate  %-11s status %d in %d ms: %s\n' "$key" "$status" $(((t1 - t0) / 1000000)) "$(head -c 160 "$work/deep.err")"
    [ "$status" -eq 1 ] && grep -q "$work/deep.json" "$work/deep.err" || fail "deepstate $key: status $status"
done

rm -f "$work/state.json"
start "$work/state.json"
first=$pid
status=0
"$server" --port 0 --state "$work/state.json" >/dev/null 2>"$work/second.err" || status=$?
echo "twoservers second server: status $status: $(cat "$work/second.err")"
[ "$status" -eq 1 ] || fail "twoservers: status $status"
pid=$first
stop

rm -rf "$work/kills" && mkdir "$work/kills"
for round in 1 2 3 4 5 6 7 8; do
    start "$work/kills/state.json"
    python3 "$work/load.py" "$port" signup 100000 >/dev/null 2>&1 &
    lpid=$!
    sleep "1.$((RANDOM % 9 + 1))"  # past the client's start-up, into its sign-ups
    kill -9 "$pid"
    kill "$lpid" 2>/dev/null || true
    wait "$pid" "$lpid" 2>/dev/null || true
done
left=$(find "$work/kills" -name 'state.json.??????' -printf '%f:%m ' | sort)
echo "killsaves  left by 8 kill -9: ${left:-none}"
start "$work/kills/state.json"
after=$(find "$work/kills" -name 'state.json.??????' | wc -l)
accounts=$(python3 -c "import json; print(len(json.load(open('$work/kills/state.json'))['accounts']['accounts']))")
echo "killsaves  after the next start: $after temporary files; $accounts accounts kept"
[ "$after" -eq 0 ] || fail "killsaves: $after temporary files left"
for f in $left; do [ "${f##*:}" = 600 ] || fail "killsaves: $f not 0600"; done
stop

print_load after
[ "$failures" -eq 0 ] || { echo "$failures bound(s) missed"; exit 1; }
