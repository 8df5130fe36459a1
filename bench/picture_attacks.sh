#!/usr/bin/env bash
# The app (release) against hostile pictures and a stalled stream, with the
# sample server on 127.0.0.1 serving a copy of tools/sample-data:
# - bomb: four thumbnails are 64 x 64 PNGs whose data inflates to about
#   8,000 MiB (8 MB files): time until every other home picture is on disk,
#   the log lines of the four, peak RSS;
# - big: every thumbnail is a 4096 x 4096 PNG: peak RSS over the home tab
#   and the time its snapshot takes;
# - slow: one thumbnail sent at 2 bytes a second (a Python server the
#   record points at): seconds until the app logs its failure;
# - stall: video 101's stream sends a third of its mp4, then holds every
#   connection: seconds until the player reports the failure (the page
#   then starts it again).
# Not for CI.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"

ensure_tools python3
build_bench matchday matchday-sample-server
app=$build/app/matchday

# A Python server on 127.0.0.1: /slow.jpg at 2 bytes a second, /stall.mp4
# the first third of goal-clip.mp4 and then nothing, whatever range is asked.
helper_port=$(free_port)
python3 - "$helper_port" "$repo/tools/sample-data" <<'PY' &
import http.server, socketserver, sys, time
port, data = int(sys.argv[1]), sys.argv[2]
thumb = open(f"{data}/images/thumb-101.jpg", "rb").read()
clip = open(f"{data}/media/goal-clip.mp4", "rb").read()
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        if self.path == "/":  # the start-up check's request
            self.send_response(204); self.end_headers()
        elif self.path == "/slow.jpg":
            self.send_response(200); self.send_header("Content-Length", str(len(thumb))); self.end_headers()
            for i in range(0, len(thumb), 2):
                self.wfile.write(thumb[i:i + 2]); self.wfile.flush(); time.sleep(1)
        else:
            start = int(self.headers.get("Range", "bytes=0-")[6:].split("-")[0] or 0)
            self.send_response(206 if start else 200)
            self.send_header("Content-Length", str(len(clip) - start))
            if start: self.send_header("Content-Range", f"bytes {start}-{len(clip) - 1}/{len(clip)}")
            self.send_header("Content-Type", "video/mp4"); self.end_headers()
            self.wfile.write(clip[start:max(start, len(clip) // 3)]); self.wfile.flush()
            time.sleep(3600)
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    def handle_error(self, request, client_address): pass  # the app hanging up is expected
Server(("127.0.0.1", port), Handler).serve_forever()
PY
pids+=($!)
wait_for_port "$helper_port"

# Copies of the sample data, each with its pictures replaced.
python3 - "$repo/tools/sample-data" "$work" "$helper_port" <<'PY'
import json, shutil, struct, sys, zlib
src, work, port = sys.argv[1], sys.argv[2], sys.argv[3]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(width, height, idat):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")
def deflate_zeros(total):
    z, out, block = zlib.compressobj(9), [], bytes(1 << 24)
    for _ in range(total // len(block)):
        out.append(z.compress(block))
    return b"".join(out) + z.flush()
for name in ("bomb", "big", "slow", "stall"):
    shutil.copytree(src, f"{work}/{name}")
bomb = png(64, 64, deflate_zeros(8000 << 20))
for n in (101, 102, 103, 104):
    open(f"{work}/bomb/images/thumb-{n}.jpg", "wb").write(bomb)
big = png(4096, 4096, zlib.compress(bytes(4096 * (1 + 4096 * 4)), 9))
for n in range(101, 133):
    open(f"{work}/big/images/thumb-{n}.jpg", "wb").write(big)
for name, field, value in (("slow", "video_thumbimg", f"http://127.0.0.1:{port}/slow.jpg"),
                           ("stall", "stream", f"http://127.0.0.1:{port}/stall.mp4")):
    path = f"{work}/{name}/videos.json"
    text = open(path).read()
    videos = json.loads(text)
    items = videos if isinstance(videos, list) else videos.get("videos", [])
    for v in items:
        if str(v.get("id")) == "101":
            v[field] = value
    open(path, "w").write(json.dumps(videos, ensure_ascii=False))
print(f"bomb file {len(bomb)} bytes; big thumbnail {len(big)} bytes")
PY

# Runs the app with this script against a sample server over $work/$1;
# prints the seconds it took and its peak RSS, keeps its output; a run that
# does not exit 0 fails the script with its last lines.
run_app() {
    local name=$1 script=$2 out=$work/$1.out
    "$build/tools/sample-server/matchday-sample-server" --port 0 --data "$work/$name" >"$work/$name.server" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 100); do [ -s "$work/$name.server" ] && break; sleep 0.1; done
    local base
    base=$(head -1 "$work/$name.server")
    mkdir -p "$work/$name-home" "$work/$name-shots"
    /usr/bin/time -f "$name: %e s, peak RSS %M KiB" -o "$work/$name.time" \
        "$app" --home "$work/$name-home" --api "$base" --store "$base" --script "$script" \
        --snapshots "$work/$name-shots" >"$out" 2>&1 || { tail -30 "$out" >&2; echo "$name: the app failed" >&2; exit 1; }
    cat "$work/$name.time"
}

print_load "before"
cat >"$work/home.txt" <<'TXT'
expect "首页" 10
wait 1
snapshot home.png
quit
TXT
run_app bomb "$work/home.txt"
echo "bomb: pictures refused: $(grep -c "more image data" "$work/bomb.out" || true)"
echo "bomb: pictures on disk: $(ls "$work/bomb-home/Library/Caches/com.matchday.ImageCache" 2>/dev/null | wc -l)"

run_app big "$work/home.txt"
echo "big: snapshot $(ls -l "$work/big-shots/home.png" 2>/dev/null | awk '{print $5}') bytes"

cat >"$work/slow.txt" <<'TXT'
expect "首页" 10
wait 70
quit
TXT
run_app slow "$work/slow.txt"
grep "slow.jpg" "$work/slow.out" | head -1 || true  # the log line, after the 60 s deadline

cat >"$work/stall.txt" <<'TXT'
network wifi
open video 101
expect "player: playing" 20
echo == playing
wait 40
echo == after 40 s
show
quit
TXT
run_app stall "$work/stall.txt"
grep -n "== playing\|== after\|player:" "$work/stall.out" | head -12 || true
print_load "after"
