#!/usr/bin/env bash
# The app's memory, release build, against the sample server on 127.0.0.1:
# - its peak RSS over the guided tour (scripts/tour.txt through
#   `matchday --script`, in a fresh app home);
# - its resident size after opening and leaving video pages (`open video
#   101`, play, wait for the player to hold the stream address, the page's
#   back button, as the outline names them) 10 and 100 times, and its peak
#   over them, driven by a command script.
# The first failed step (an "error:" line) stops the run and fails the
# script with the run's last lines.
# Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

pages=${PAGES:-100}
ensure_tools curl python3
build_bench matchday matchday-sample-server
start_sample_server "$build"

mkdir -p "$work/tour-home" "$work/pages-home" "$work/snapshots"
{
    for i in $(seq 1 "$pages"); do
        echo 'open video 101'
        echo 'expect "相关视频" 15'
        echo 'tap "[play]"'
        echo 'expect "/media/" 15'
        echo 'tap "[back]"'
        echo 'expect "首页" 5'
        if [ "$i" -eq 10 ] || [ "$i" -eq "$pages" ]; then
            echo "echo == pages: $i"
            echo 'wait 2'
        fi
    done
} >"$work/pages.txt"

print_load "before"
python3 - "$build/app/matchday" "$sample_url" "$repo/scripts/tour.txt" "$work" <<'PY'
import os, re, resource, subprocess, sys
app, base, tour, work = sys.argv[1:]

def kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(rf"^{field}:\s+(\d+)", f.read(), re.M).group(1))

# The README's flags: the sample server also answers the WeChat and Weibo
# open platforms, which the tour's outside sign-in asks.
hosts = ["--api", base, "--store", base, "--wechat-api", base, "--weibo-api", base]
tour_run = subprocess.run([app, "--home", f"{work}/tour-home", *hosts,
                           "--script", tour, "--snapshots", f"{work}/snapshots"],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
tour_peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
if tour_run.returncode != 0:
    print(tour_run.stdout[-3000:])
    sys.exit(f"the tour failed ({tour_run.returncode})")
print(f"guided tour: peak RSS {tour_peak:.1f} MiB")

proc = subprocess.Popen([app, "--home", f"{work}/pages-home", *hosts,
                         "--script", f"{work}/pages.txt"],
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
seen, failures, tail = {}, 0, []
for line in proc.stdout:
    tail = (tail + [line])[-40:]
    if line.startswith("error: "):
        proc.kill()
        proc.wait()
        print("".join(tail))
        sys.exit(f"a step of the video pages run failed: {line.strip()}")
    m = re.match(r"== pages: (\d+)", line)
    if m:
        seen[int(m.group(1))] = (kib(proc.pid, "VmRSS") / 1024, kib(proc.pid, "VmHWM") / 1024)
code = proc.wait()
if code != 0 or failures or len(seen) < 2:
    print("".join(tail))
    sys.exit(f"the video pages run failed ({code}, {failures} failed steps)")
(n10, (rss10, _)), (n, (rss, peak)) = sorted(seen.items())
print(f"video pages opened and left: RSS {rss10:.1f} MiB after {n10}, {rss:.1f} MiB after {n} "
      f"(growth {rss - rss10:+.1f} MiB), peak {peak:.1f} MiB")
PY
print_load "after"
