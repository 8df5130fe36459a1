#!/usr/bin/env bash
# The sample server against nginx (bench_common.sh's: a worker per core)
# serving saved copies of the sample server's own replies, both on
# 127.0.0.1 in the same run: wrk over a mix of API replies, pages and
# images, one connection at a time and 50 connections at once, in
# alternating rounds (ROUNDS, default 3; medians with their spread), with
# each server's own CPU time per request (user + system from /proc, nginx's
# workers included).
# Targets: at least 90% of nginx's requests per second, no request slower
# than 1 s, no socket error.
# BASELINE=<git revision> measures that revision's sample server too, side
# by side. Installs nginx, wrk and curl from Debian packages when missing.
# Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

duration=${DURATION:-10}
rounds=${ROUNDS:-3}
ensure_tools nginx wrk curl python3
build_bench matchday-sample-server
build_baseline matchday-sample-server

start_sample_server "$build"
ours=$sample_url
ours_pid=$sample_pid
baseline=""
if [ -n "$baseline_build" ]; then
    start_sample_server "$baseline_build"
    baseline=$sample_url
    baseline_pid=$sample_pid
fi

# What a home screen, a match day and a video page ask for.
video=$(curl -sf "${ours}index.php?c=zvnoFour&a=indexVideo&type=latest" |
        python3 -c 'import json,sys; print(json.load(sys.stdin)["data"][0]["id"])')
paths=(
    "index.php?c=zvnoFour&a=indexVideo&type=cat"
    "index.php?c=zvnoFour&a=indexVideo&type=banner"
    "index.php?c=zvnoFour&a=indexVideo&type=hot&page=1"
    "index.php?c=zvnoFour&a=indexVideo&type=latest"
    "index.php?c=zvnoFour&a=tobtob"
    "index.php?c=zvnoFour&a=match&type=hot"
    "index.php?c=zvnoFour&a=videoOne&video_id=$video"
    "index.php?c=zvnoFour&a=videoComment&video_id=$video&page=1"
    "index.php?c=zvnoFour&a=recommendVideo&page=1"
    "pages/video/$video.html"
    "img/logo.png"
)
# nginx finds an API reply by its query text, everything else by its path.
mkdir -p "$work/www/api"
for p in "${paths[@]}"; do
    if [[ $p == index.php\?* ]]; then
        curl -sf -o "$work/www/api/${p#index.php?}" "$ours$p"
    else
        mkdir -p "$work/www/$(dirname "$p")"
        curl -sf -o "$work/www/$p" "$ours$p"
    fi
done
chmod -R a+rX "$work/www"
start_nginx "$work/www" 'location = /index.php { default_type "application/json; charset=utf-8"; try_files /api/$args =404; }'

{
    echo "local paths = {"
    for p in "${paths[@]}"; do echo "  \"/$p\","; done
    echo "}"
    cat <<'LUA'
local i = 0
request = function()
    i = i % #paths + 1
    return wrk.format("GET", paths[i])
end
LUA
} >"$work/paths.lua"

# "<requests/s> <max latency in ms> <errors> <server CPU µs per request>" of
# one wrk run against URL served by PID.
measure() {
    local url=$1 connections=$2 pid=$3 before after
    before=$(cpu_seconds "$pid")
    wrk -t"$(wrk_threads "$connections")" -c"$connections" -d"${duration}s" --timeout 30s --latency -s "$work/paths.lua" "$url" >"$work/wrk.log"
    after=$(cpu_seconds "$pid")
    python3 - "$work/wrk.log" "$before" "$after" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
cpu = float(sys.argv[3]) - float(sys.argv[2])
count = int(re.search(r"(\d+) requests in", text).group(1))
rps = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
value, unit = re.search(r"^\s+Latency\s+\S+\s+\S+\s+([\d.]+)(us|ms|s)", text, re.M).groups()
worst = float(value) * {"us": 0.001, "ms": 1, "s": 1000}[unit]
errors = sum(int(n) for n in re.findall(r"(?:connect|read|write|timeout) (\d+)", text))
m = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
errors += int(m.group(1)) if m else 0
print(f"{rps:.0f} {worst:.1f} {errors} {cpu * 1e6 / max(count, 1):.1f}")
PY
}

entries=("nginx:$nginx_pid:http://127.0.0.1:$nginx_port/" "sample-server:$ours_pid:$ours")
[ -n "$baseline" ] && entries+=("sample-server-baseline:$baseline_pid:$baseline")
print_load "before"
results=$work/results
: >"$results"
for connections in 1 50; do
    for round in $(seq 1 "$rounds"); do
        while read -r entry; do
            name=${entry%%:*} rest=${entry#*:}
            pid=${rest%%:*} url=${rest#*:}
            set -- $(measure "$url" "$connections" "$pid")
            echo "req/s@$connections $name $1" >>"$results"
            echo "cpu-us-per-request@$connections $name $4" >>"$results"
            echo "max-ms@$connections $name $2" >>"$results"
            echo "errors@$connections $name $3" >>"$results"
        done < <(round_order "$round" "${entries[@]}")
    done
done
print_load "after"
echo "goals: sample server req/s >= 0.9x nginx, max < 1000 ms, no errors"
summarize "$results" nginx
