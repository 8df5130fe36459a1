# Shared by the comparison scripts, so they all compare the same way: the
# build, test data, tools, an nginx origin on 127.0.0.1 set up as users run
# it (a worker per core, sendfile, keep-alive, no access log), wrk with a
# thread per connection up to one per core, rounds that alternate who goes
# first, and medians with their spread. Source it, do not run it.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$repo/build/bench}
work=$(mktemp -d /tmp/matchday-bench-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Installs the Debian packages that provide the given commands when missing.
ensure_tools() {
    local missing=()
    for tool in "$@"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "installing ${missing[*]}" >&2
    $sudo apt-get install -y "${missing[@]}" || { $sudo apt-get update && $sudo apt-get install -y "${missing[@]}"; }
}

# Builds the given targets in release; JOBS (default 3) compile at once, as
# the machine is often shared.
# ccache, when present, keeps rebuilds of several work trees short.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
build_bench() {
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMATCHDAY_BENCH=ON -DMATCHDAY_TESTS=OFF \
        "${launcher[@]}" >/dev/null
    ninja -C "$build" -j "${JOBS:-3}" "$@"
}

# With BASELINE=<git revision> set, builds the given targets of that
# revision too (with this tree's bench/ folder, so the same programs
# measure it), in build/baseline-<sha>/ (kept between runs), and sets
# baseline_build; without it baseline_build stays empty.
baseline_build=""
build_baseline() {
    [ -n "${BASELINE:-}" ] || return 0
    local sha src
    sha=$(git -C "$repo" rev-parse --short "$BASELINE")
    src=$repo/build/baseline-$sha/src
    baseline_build=$repo/build/baseline-$sha/build
    if [ ! -d "$src" ]; then
        mkdir -p "$src"
        git -C "$repo" archive "$sha" | tar -x -C "$src"
    fi
    rm -rf "$src/bench"
    cp -r "$repo/bench" "$src/bench"
    cmake -S "$src" -B "$baseline_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMATCHDAY_BENCH=ON -DMATCHDAY_TESTS=OFF \
        "${launcher[@]}" >/dev/null
    ninja -C "$baseline_build" -j "${JOBS:-3}" "$@"
}

# Starts the sample server built in $1 (with the data folder $2 when given)
# and sets sample_url ("http://127.0.0.1:PORT/"), sample_port and sample_pid.
start_sample_server() {
    local out=$work/sample-$RANDOM data=()
    [ -n "${2:-}" ] && data=(--data "$2")
    "$1/tools/sample-server/matchday-sample-server" --port 0 "${data[@]}" >"$out" 2>"$out.err" &
    sample_pid=$!
    pids+=($!)
    for _ in $(seq 1 100); do [ -s "$out" ] && break; sleep 0.1; done
    sample_url=$(head -1 "$out")
    [ -n "$sample_url" ] || { echo "the sample server did not start" >&2; cat "$out.err" >&2; return 1; }
    sample_port=${sample_url##*:}
    sample_port=${sample_port%/}
}

# A copy of the sample data in $1 whose videos play the download media:
# video 101 the file bulk-file (16 MiB, the largest the server holds),
# video 105 the stream bulk-stream (200 segments of 1 MiB), and, when $2
# names a folder of real MPEG-TS segments (index.m3u8, 0.ts ...), video 110
# that stream as bench-real. The downloads then go through the app's own
# pages and download manager, as a user starts them.
make_download_data() {
    rm -rf "$1"
    cp -r "$repo/tools/sample-data" "$1"
    [ -n "${2:-}" ] && cp -r "$2" "$1/media/bench-real"
    python3 - "$1" "${2:+bench-real}" <<'PY'
import json, sys
data, real = sys.argv[1], sys.argv[2]
media = json.load(open(f"{data}/media.json"))
for m in media["mp4"]:
    if m["name"] == "bulk-file": m["bytes"] = 16 << 20
for m in media["hls"]:
    if m["name"] == "bulk-stream": m.update(segments=200, segment_bytes=1 << 20)
if real: media["hls"].append({"name": real, "folder": f"media/{real}"})
json.dump(media, open(f"{data}/media.json", "w"))
videos = json.load(open(f"{data}/videos.json"))
streams = {"101": "{{base}}media/bulk-file.mp4", "105": "{{base}}media/hls/bulk-stream/index.m3u8"}
if real: streams["110"] = "{{base}}media/hls/%s/index.m3u8" % real
for v in videos:
    if v["id"] in streams: v["stream"], v["page"] = streams[v["id"]], "video"
json.dump(videos, open(f"{data}/videos.json", "w"), ensure_ascii=False)
PY
}

# The three steps of one app download, so that only the run is timed:
# app_download_prepare HOME ID empties HOME and writes the script that
# opens video ID's page, taps its download button, waits for the
# download's end and quits; app_download APP HOME ID runs it (failing
# unless the app exits 0); app_downloaded ID fails, with the run's tail,
# unless the download finished.
app_download_prepare() {
    rm -rf "$1"
    printf 'open video %s\ntap "下到手机看"\ndownloaded %s\nquit\n' "$2" "$2" >"$work/download-$2.txt"
}
app_download() {
    local app=$1 home=$2 id=$3
    "${tracer[@]}" "$app" --home "$home" --api "$sample_url" --store "$sample_url" --script "$work/download-$id.txt" \
        >"$work/download.out" 2>&1
}
app_downloaded() {
    grep -q "download $1: finished" "$work/download.out" && return 0
    echo "the app's download of video $1 failed:" >&2
    tail -30 "$work/download.out" >&2
    return 1
}

# Set by traced_transfer while it runs a step: the commands a step runs
# are prefixed with it ("${tracer[@]}" curl ...), so they run under strace.
tracer=()

# traced_transfer GROUP NAME START STEP...: runs the function STEP once
# with its programs under strace, which stops them only at the few calls
# it records, and appends "GROUP NAME SECONDS" to $results: the transfer
# alone, from the first request sent whose text matches the Python regex
# START to the last media file (.mp4, .ts) put in place, by a rename or,
# for a program writing in place, by its close. A failed step or a trace
# without both ends fails the script.
traced_transfer() {
    local group=$1 name=$2 start=$3 seconds
    shift 3
    tracer=(strace -f -qq -ttt --seccomp-bpf -y -s 1024 -e trace=sendto,close,rename,renameat,renameat2
            -o "$work/transfer.trace")
    if ! "$@" >"$work/traced.out" 2>&1; then
        tracer=()
        echo "$name failed under strace:" >&2
        tail -30 "$work/traced.out" >&2
        exit 1
    fi
    tracer=()
    seconds=$(python3 - "$work/transfer.trace" "$start" <<'PY'
import re, sys
start = re.compile(sys.argv[2])
call = re.compile(r"^(?:\d+\s+)?(\d+\.\d+)\s+(\w+)\((.*)$")
media = re.compile(r"\.(mp4|ts)$")
sent = renamed = closed = None
for line in open(sys.argv[1], errors="replace"):
    m = call.match(line)
    if not m: continue
    t, name, args = float(m[1]), m[2], m[3]
    if name == "sendto":
        if sent is None and start.search(args): sent = t
    elif name.startswith("rename"):
        paths = re.findall(r'"((?:[^"\\]|\\.)*)"', args)
        if paths and media.search(paths[-1]): renamed = t
    elif name == "close":
        path = re.match(r"\d+<([^>]*)>", args)
        if path and media.search(path[1]): closed = t
end = renamed if renamed is not None else closed
if sent is None or end is None or end < sent:
    sys.exit(f"the trace holds no request matching {sys.argv[2]!r} followed by a media file in place")
print(f"{end - sent:.4f}")
PY
) || exit 1
    echo "$group $name $seconds" >>"$results"
}

# timed GROUP NAME COMMAND...: runs COMMAND as its own process and appends
# "GROUP NAME SECONDS" (wall time, start-up to exit) to $results; a
# non-zero status fails the script with the command's output.
timed() {
    local group=$1 name=$2 start end
    shift 2
    start=$(date +%s%N)
    if ! "$@" >"$work/timed.out" 2>&1; then
        echo "$name failed:" >&2
        tail -30 "$work/timed.out" >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo "$group $name $(awk -v n=$((end - start)) 'BEGIN { printf "%.4f", n / 1e9 }')" >>"$results"
}

# timed_and_traced SIZE NAME START CLEAR CHECK STEP...: the same step twice,
# each from a clean slate and checked: timed (group seconds-SIZE), then
# under strace for the transfer alone from the request matching START
# (traced_transfer, group transfer-SIZE). CLEAR and CHECK are commands of
# plain words (split at spaces), so a step's setup reads as one line.
timed_and_traced() {
    local size=$1 name=$2 start=$3 clear=$4 check=$5
    shift 5
    $clear
    timed "seconds-$size" "$name" "$@"
    $check
    $clear
    traced_transfer "transfer-$size" "$name" "$start" "$@"
    $check
}

# app_download_timed_and_traced APP SIZE ID START: the app's download of
# video ID (app_download) through timed_and_traced, as "app", in a fresh
# $work/home each run.
app_download_timed_and_traced() {
    local app=$1 size=$2 id=$3 start=$4
    timed_and_traced "$size" app "$start" "app_download_prepare $work/home $id" "app_downloaded $id" \
        app_download "$app" "$work/home" "$id"
}

# curl_config FILE BASE FIRST COUNT DIR: a curl config fetching
# BASE<i>.ts for i in FIRST..FIRST+COUNT-1 into DIR/<i>.ts.
curl_config() {
    local i
    : >"$1"
    for i in $(seq "$3" $(($3 + $4 - 1))); do
        printf 'url = "%s%d.ts"\noutput = "%s/%d.ts"\n' "$2" "$i" "$5" "$i" >>"$1"
    done
}

# big.bin (200 MiB) and seg/0.ts .. seg/199.ts (1 MiB each) under $1.
make_data() {
    mkdir -p "$1/seg"
    head -c $((200 * 1024 * 1024)) /dev/urandom >"$1/big.bin"
    head -c $((1024 * 1024)) /dev/urandom >"$work/one.ts"
    for i in $(seq 0 199); do cp "$work/one.ts" "$1/seg/$i.ts"; done
    chmod -R a+rX "$1"
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts nginx serving $1 (with $2 added to its server block) and sets nginx_port (not in a subshell: the
# EXIT trap and the process list belong to the script).
start_nginx() {
    local root=$1 extra=${2:-} port
    port=$(free_port)
    mkdir -p "$work/nginx"
    cat >"$work/nginx/nginx.conf" <<CONF
worker_processes auto;
worker_rlimit_nofile 65536;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
$( [ "$(id -u)" -eq 0 ] && echo "user root;" )
events { worker_connections 8192; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    tcp_nodelay on;
    keepalive_timeout 65;
    keepalive_requests 1000000;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    types { application/vnd.apple.mpegurl m3u8; video/mp2t ts; application/json json;
            text/html html; image/png png; }
    default_type application/octet-stream;
    server { listen 127.0.0.1:$port backlog=4096 reuseport; root $root; $extra }
}
CONF
    nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" >"$work/nginx/out.log" 2>&1 &
    pids+=($!)
    nginx_pid=$!
    wait_for_port "$port"
    nginx_port=$port
}

# cpu_seconds PID: the CPU time (user + system) PID and its children (nginx's
# workers) have used so far, from /proc; a server's share of a loaded
# machine varies with its thread count, its CPU time per request does not.
cpu_seconds() {
    local ticks=0 p
    for p in "$1" $(pgrep -P "$1" || true); do
        [ -r "/proc/$p/stat" ] || continue
        # utime and stime are fields 14 and 15, counted after the ")" that ends the name.
        ticks=$((ticks + $(sed 's/.*) //' "/proc/$p/stat" | awk '{ print $12 + $13 }')))
    done
    awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.3f", t / hz }'
}

# wrk's threads for $1 connections: one per connection, at most one per core.
wrk_threads() {
    local cores
    cores=$(nproc)
    echo $(($1 < cores ? $1 : cores))
}

# The machine's cores and load, printed before and after a run: the figures
# are ratios of runs made side by side, and this says how busy it was.
print_load() {
    echo "${1:-load}: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

# The items ("name:command") in the order of round $1: as given on odd
# rounds, reversed on even ones, so warm-up and the machine's other work
# favour no one.
round_order() {
    local round=$1
    shift
    if [ $((round % 2)) -eq 1 ]; then printf "%s\n" "$@"; else printf "%s\n" "$@" | tac; fi
}

# bench_ms_rounds PROGRAM GROUP PREFIX NAME...: each Google Benchmark case
# PREFIX<NAME> of PROGRAM in its own process (bench_ms), for ROUNDS rounds
# (default 3) alternating the order, appending "GROUP NAME MS" lines to
# $results.
bench_ms_rounds() {
    local program=$1 group=$2 prefix=$3 round name ms
    shift 3
    for round in $(seq 1 "${ROUNDS:-3}"); do
        while read -r name; do
            ms=$(bench_ms "$program" "$prefix$name")
            echo "$group $name $ms" >>"$results"
        done < <(round_order "$round" "$@")
    done
}

# Reads "<group> <name> <value>" lines from $1 and prints, per group and
# name, the median with the spread (min-max) and the number of runs; with
# $2 (a name) also each other name's median ratio to it.
summarize() {
    python3 - "$1" "${2:-}" <<'PY'
import statistics, sys
from collections import defaultdict
runs = defaultdict(list)
order = []
for line in open(sys.argv[1]):
    group, name, value = line.split()[:3]
    if (group, name) not in runs: order.append((group, name))
    runs[(group, name)].append(float(value))
ref = sys.argv[2]
for group, name in order:
    v = runs[(group, name)]
    text = f"{group} {name}: median {statistics.median(v):.6g} (spread {min(v):.6g}-{max(v):.6g}, {len(v)} runs)"
    if ref and name != ref and (group, ref) in runs and statistics.median(runs[(group, ref)]):
        text += f", ratio to {ref} {statistics.median(v) / statistics.median(runs[(group, ref)]):.2f}"
    print(text)
PY
}

# bench_ms PROGRAM NAME: the mean real time per iteration in ms of the
# Google Benchmark NAME (an exact name, "/ARG" included; the suffixes of
# iterations, warm-up and minimum time set in code are matched) of PROGRAM, run
# alone in its own process; its counters go to stderr.
bench_ms() {
    "$1" --benchmark_filter="^$2(/(iterations|min_time|min_warmup_time):[0-9.]+)*(/real_time)?\$" --benchmark_out="$work/ms.json" --benchmark_out_format=json \
        >/dev/null 2>"$work/ms.err" || { cat "$work/ms.err" >&2; return 1; }
    python3 - "$work/ms.json" <<'PY'
import json, os, sys
if not os.path.getsize(sys.argv[1]): sys.exit("no benchmark of that name")
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
if not runs or any(b.get("error_occurred") for b in runs): sys.exit("the benchmark failed")
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[runs[0].get("time_unit", "ns")]
extra = {k: v for k, v in runs[0].items() if k.endswith("_MiB") or k.endswith("_KiB")}
if extra: print(" ".join(f"{k} {v:.1f}" for k, v in extra.items()), file=sys.stderr)
print(f"{runs[0]['real_time'] * scale:.3f}")
PY
}

wait_for_port() {
    for _ in $(seq 1 100); do
        curl -s -m 2 -o /dev/null "http://127.0.0.1:$1/" && return 0
        sleep 0.1
    done
    echo "nothing listens on port $1" >&2
    return 1
}
