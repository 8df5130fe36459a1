#!/usr/bin/env bash
# Short runs of the app, the way a person cuts a session short: with the
# home tab's pictures in the disk cache (a first launch runs until they
# are), RUNS launches (default 32) against the sample server on 127.0.0.1
# in the same app home, ended in turn by `--for 0.001`, by SIGINT and by
# SIGTERM at a random moment (RANGE_MS, default 0-2000 ms after the app
# has taken over its stop signals; SEED fixes the moments). Every run must exit with status 0 and leave the
# settings (Documents/ZVAppConfig.plist) readable and the database
# (Documents/AppInfo.sqlite) whole; the script fails otherwise, naming the
# runs that did not. Prints the exit statuses by way of ending and the
# wall time of the runs.
#
#   bench/short_runs.sh [RUNS]
#
# MATCHDAY_BIN and SAMPLE_SERVER_BIN run other builds of the app and the
# sample server (both given: nothing is built).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"
# Job control: without it a background job starts with SIGINT ignored.
set -m

runs=${1:-32}
seed=${SEED:-$RANDOM}
range=${RANGE_MS:-0-2000}
low=${range%-*}
high=${range#*-}
if [ -z "${MATCHDAY_BIN:-}" ] || [ -z "${SAMPLE_SERVER_BIN:-}" ]; then
    build_bench matchday matchday-sample-server >/dev/null
fi
app=${MATCHDAY_BIN:-$build/app/matchday}
server=${SAMPLE_SERVER_BIN:-$build/tools/sample-server/matchday-sample-server}

port=$(free_port)
"$server" --port "$port" >"$work/server.log" 2>&1 &
pids+=($!)
wait_for_port "$port"
api="http://127.0.0.1:$port/"
home=$work/home
pictures=$home/Library/Caches/com.matchday.ImageCache

# The warm cache: a launch that runs until the home tab's pictures are on disk.
"$app" --home "$home" --api "$api" --store "$api" </dev/null >"$work/warm.log" 2>&1 &
warm=$!
for _ in $(seq 1 300); do
    [ "$(find "$pictures" -type f 2>/dev/null | wc -l)" -ge 3 ] && break
    sleep 0.1
done
kill -TERM "$warm"
status=0
wait "$warm" || status=$?
cached=$(find "$pictures" -type f 2>/dev/null | wc -l)
[ "$cached" -ge 3 ] || { echo "the first launch cached no pictures" >&2; cat "$work/warm.log" >&2; exit 1; }
[ "$status" -eq 0 ] || { echo "the first launch ended with status $status" >&2; exit 1; }
echo "warm cache: $cached pictures; seed $seed; signals $low-$high ms after the app holds them"

# Exits non-zero when the settings or the database are not whole.
state_whole() {
    python3 - "$home/Documents" <<'PY'
import plistlib, sqlite3, sys
docs = sys.argv[1]
with open(docs + "/ZVAppConfig.plist", "rb") as f:
    settings = plistlib.load(f)
assert settings.get("hasOpen") is True, "hasOpen is not set"
db = sqlite3.connect("file:" + docs + "/AppInfo.sqlite?mode=ro", uri=True)
assert db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", "the database is damaged"
PY
}

RANDOM=$seed
failed=()
declare -A tally
start_all=$(date +%s%N)
for i in $(seq 1 "$runs"); do
    case $((i % 3)) in
        1) how="--for 0.001" ;;
        2) how=SIGINT ;;
        0) how=SIGTERM ;;
    esac
    log=$work/run-$i.log
    status=0
    if [ "$how" = "--for 0.001" ]; then
        "$app" --home "$home" --api "$api" --store "$api" --for 0.001 </dev/null >"$log" 2>&1 || status=$?
        at=""
    else
        ms=$((low + (RANDOM * 32768 + RANDOM) % (high - low + 1)))
        "$app" --home "$home" --api "$api" --store "$api" </dev/null >"$log" 2>&1 &
        pid=$!
        # The moment counts from when the app holds its stop signals
        # (SIGINT and SIGTERM blocked in its main thread, taken by a thread
        # of its own): before that the loader is still mapping its 150-odd
        # libraries, and a signal ends any process there by default.
        until grep -qE '^SigBlk:[[:space:]]+[0-9a-f]*4002$' "/proc/$pid/status" 2>/dev/null; do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.005
        done
        sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
        kill -s "${how#SIG}" "$pid" 2>/dev/null || true
        wait "$pid" || status=$?
        at=" at $ms ms"
    fi
    whole=yes
    state_whole 2>>"$log" || whole=no
    tally["$how|$status"]=$((${tally["$how|$status"]:-0} + 1))
    if [ "$status" -ne 0 ] || [ "$whole" = no ]; then
        failed+=("run $i ($how$at): status $status, settings and database whole: $whole")
    fi
done
end_all=$(date +%s%N)

echo "$runs runs in $(((end_all - start_all) / 1000000)) ms"
for key in "${!tally[@]}"; do
    echo "  ${key%|*}: status ${key#*|} x ${tally[$key]}"
done | sort
if [ ${#failed[@]} -gt 0 ]; then
    printf '%s\n' "${failed[@]}" >&2
    for line in "${failed[@]}"; do
        n=${line#run }
        n=${n%% *}
        echo "--- run $n's output:" >&2
        tail -5 "$work/run-$n.log" >&2
    done
    exit 1
fi
echo "all $runs runs exited with status 0, the settings and the database whole"
