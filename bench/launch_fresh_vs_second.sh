#!/usr/bin/env bash
# A launch of the app in a fresh app home against a second launch in the
# same home, against the sample server on 127.0.0.1, rounds alternating:
# - first screen: from exec to the first outline line on standard output
#   (`matchday --script` with a script that only quits, so the driver prints
#   the first screen once its requests are answered, then ends);
# - whole run: from exec to the process's exit, start-up, first screen and
#   the orderly stop included.
# Any launch that does not exit 0 fails the script. Then the syncs (fsync,
# fdatasync) and renames of one launch of each kind, counted with strace.
#
#   bench/launch_fresh_vs_second.sh [ROUNDS]     (default 40)
#
# MATCHDAY_BIN=/path/to/matchday measures another build of the app;
# MATCHDAY_COMPARE=/path/to/other/matchday adds a second app, measured in the
# same alternating rounds (before/after figures from one run).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

rounds=${1:-${ROUNDS:-40}}
ensure_tools curl python3
build_bench matchday matchday-sample-server >/dev/null
apps=("${MATCHDAY_BIN:-$build/app/matchday}")
[ -n "${MATCHDAY_COMPARE:-}" ] && apps+=("$MATCHDAY_COMPARE")
start_sample_server "$build"
echo quit >"$work/quit.txt"

print_load "before"
python3 - "$sample_url" "$work" "$rounds" "${apps[@]}" <<'PY'
import os, shutil, statistics, subprocess, sys, time
api, work, rounds, apps = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]

def launch(app, home):
    """(ms to the first outline line, ms to exit); fails on a non-zero exit."""
    start = time.perf_counter()
    p = subprocess.Popen([app, "--home", home, "--api", api, "--store", api, "--script", f"{work}/quit.txt"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    first = p.stdout.readline()
    first_at = time.perf_counter()
    rest = p.stdout.read()
    code = p.wait()
    end = time.perf_counter()
    if code != 0 or not first:
        sys.exit(f"{app} --home {home} ended with status {code}:\n{(first + rest).decode(errors='replace')[-2000:]}")
    return (first_at - start) * 1000, (end - start) * 1000

times = {}
for a, app in enumerate(apps):
    launch(app, f"{work}/second-{a}")  # the home every second launch finds
for r in range(rounds):
    order = list(enumerate(apps)) if r % 2 == 0 else list(enumerate(apps))[::-1]
    for a, app in order:
        kinds = ["fresh", "second"] if r % 2 == 0 else ["second", "fresh"]
        for kind in kinds:
            home = f"{work}/fresh-home" if kind == "fresh" else f"{work}/second-{a}"
            first, whole = launch(app, home)
            if kind == "fresh": shutil.rmtree(home)
            times.setdefault((a, kind), []).append((first, whole))

def fmt(v):
    return f"median {statistics.median(v):.1f} ms (spread {min(v):.1f}-{max(v):.1f})"
for a, app in enumerate(apps):
    print(f"app: {app}, {rounds} rounds")
    for kind in ("fresh", "second"):
        t = times[(a, kind)]
        print(f"  {kind:6} home: first screen {fmt([x[0] for x in t])}; start to exit {fmt([x[1] for x in t])}")
PY

count() {  # count APP HOME: syncs and renames of one launch
    strace -f -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o "$work/trace" \
        "$1" --home "$2" --api "$sample_url" --store "$sample_url" --script "$work/quit.txt" >/dev/null 2>&1
    echo "$(grep -cE 'fsync|fdatasync' "$work/trace" || true) syncs, $(grep -c rename "$work/trace" || true) renames"
}
if command -v strace >/dev/null; then
    for a in "${!apps[@]}"; do
        echo "app: ${apps[$a]}"
        fresh=$(count "${apps[$a]}" "$work/traced-$a")
        second=$(count "${apps[$a]}" "$work/traced-$a")
        echo "  fresh home: $fresh"
        echo "  second launch: $second"
    done
fi
print_load "after"
