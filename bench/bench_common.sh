# Shared by the comparison scripts: build, test data, tools and an nginx
# origin (sendfile on; one worker, or nginx_workers of them) on 127.0.0.1.
# Source it, do not run it.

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
build_bench() {
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMATCHDAY_BENCH=ON -DMATCHDAY_TESTS=OFF >/dev/null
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
    cmake -S "$src" -B "$baseline_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMATCHDAY_BENCH=ON -DMATCHDAY_TESTS=OFF >/dev/null
    ninja -C "$baseline_build" -j "${JOBS:-3}" "$@"
}

# Starts the sample server built in $1 and sets sample_url ("http://127.0.0.1:PORT/").
start_sample_server() {
    local out=$work/sample-$RANDOM
    "$1/tools/sample-server/matchday-sample-server" --port 0 >"$out" 2>"$out.err" &
    pids+=($!)
    for _ in $(seq 1 100); do [ -s "$out" ] && break; sleep 0.1; done
    sample_url=$(head -1 "$out")
    [ -n "$sample_url" ] || { echo "the sample server did not start" >&2; cat "$out.err" >&2; return 1; }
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
# EXIT trap and the process list belong to the script). nginx_workers=auto: one worker per core.
start_nginx() {
    local root=$1 extra=${2:-} port
    port=$(free_port)
    mkdir -p "$work/nginx"
    cat >"$work/nginx/nginx.conf" <<CONF
worker_processes ${nginx_workers:-1};
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
$( [ "$(id -u)" -eq 0 ] && echo "user root;" )
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    types { application/vnd.apple.mpegurl m3u8; video/mp2t ts; application/json json;
            text/html html; image/png png; }
    default_type application/octet-stream;
    server { listen 127.0.0.1:$port; root $root; $extra }
}
CONF
    nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" >"$work/nginx/out.log" 2>&1 &
    pids+=($!)
    wait_for_port "$port"
    nginx_port=$port
}

wait_for_port() {
    for _ in $(seq 1 100); do
        curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0
        sleep 0.1
    done
    echo "nothing listens on port $1" >&2
    return 1
}
