#!/usr/bin/env bash
# The sample server against nginx (one worker) serving saved copies of the
# sample server's own replies, both on 127.0.0.1 in the same run: wrk over
# a mix of API replies, pages and images, one connection at a time and 50
# connections at once (targets: at least 90% of nginx's requests per
# second, no request slower than 1 s, no socket error).
# BASELINE=<git revision> measures that revision's sample server too, side
# by side. Installs nginx, wrk and curl from Debian packages when missing.
# Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

duration=${DURATION:-10}
ensure_tools nginx wrk curl python3
build_bench matchday-sample-server
build_baseline matchday-sample-server

start_sample_server "$build"
ours=$sample_url
baseline=""
if [ -n "$baseline_build" ]; then
    start_sample_server "$baseline_build"
    baseline=$sample_url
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

# "<requests/s> <max latency in ms> <errors>" of one wrk run.
measure() {
    local url=$1 connections=$2 threads=$(( $2 < 4 ? $2 : 4 ))
    wrk -t"$threads" -c"$connections" -d"${duration}s" --timeout 30s --latency -s "$work/paths.lua" "$url" >"$work/wrk.log"
    python3 - "$work/wrk.log" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
rps = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
value, unit = re.search(r"^\s+Latency\s+\S+\s+\S+\s+([\d.]+)(us|ms|s)", text, re.M).groups()
worst = float(value) * {"us": 0.001, "ms": 1, "s": 1000}[unit]
errors = sum(int(n) for n in re.findall(r"(?:connect|read|write|timeout) (\d+)", text))
m = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
errors += int(m.group(1)) if m else 0
print(f"{rps:.0f} {worst:.1f} {errors}")
PY
}

names=(nginx ours)
urls=("http://127.0.0.1:$nginx_port/" "$ours")
if [ -n "$baseline" ]; then names+=(baseline); urls+=("$baseline"); fi
results=$work/results
: >"$results"
for connections in 1 50; do
    # Two rounds, the second in the reverse order, so warm-up favours no one.
    for round in 1 2; do
        order=$(seq 0 $((${#names[@]} - 1)))
        [ "$round" -eq 2 ] && order=$(seq $((${#names[@]} - 1)) -1 0)
        for i in $order; do
            echo "${names[$i]} $connections $(measure "${urls[$i]}" "$connections")" >>"$results"
        done
    done
done

python3 - "$results" <<'PY'
import sys
from collections import defaultdict
runs = defaultdict(list)
for line in open(sys.argv[1]):
    name, conns, rps, worst, errors = line.split()
    runs[(name, int(conns))].append((float(rps), float(worst), int(errors)))
for conns in (1, 50):
    nginx = sum(r for r, _, _ in runs[("nginx", conns)]) / 2
    print(f"{conns} connection(s): nginx {nginx:.0f} req/s, max {max(w for _, w, _ in runs[('nginx', conns)]):.1f} ms")
    for name in ("ours", "baseline"):
        if (name, conns) not in runs: continue
        rps = sum(r for r, _, _ in runs[(name, conns)]) / 2
        worst = max(w for _, w, _ in runs[(name, conns)])
        errors = sum(e for _, _, e in runs[(name, conns)])
        label = "sample server" if name == "ours" else "sample server (baseline)"
        print(f"  {label}: {rps:.0f} req/s, ratio {rps / nginx:.2f} (goal >= 0.9), "
              f"max {worst:.1f} ms (goal < 1000), errors {errors}")
PY
