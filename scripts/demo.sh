#!/usr/bin/env bash
# Installs what is missing, builds, starts the sample server on 127.0.0.1
# and takes the app through the guided tour (scripts/tour.txt) in a fresh
# app home: each screen is printed and drawn into a snapshot folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMATCHDAY_TESTS=OFF
cmake --build build/release
home=$(mktemp -d /tmp/matchday-home.XXXXXX)
snapshots=${MATCHDAY_SNAPSHOTS:-$(mktemp -d /tmp/matchday-snapshots.XXXXXX)}
mkdir -p "$snapshots"
log=$(mktemp /tmp/matchday-server.XXXXXX)
build/release/tools/sample-server/matchday-sample-server --port 0 >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -s "$log" ] && break; sleep 0.1; done
base=$(head -n 1 "$log")
echo "sample server: $base"
echo "app home: $home"
echo "snapshots: $snapshots"
status=0
build/release/app/matchday --home "$home" --api "$base" --store "$base" \
  --wechat-api "$base" --weibo-api "$base" \
  --script scripts/tour.txt --snapshots "$snapshots" || status=$?
echo "== snapshots written to $snapshots"
ls "$snapshots"
echo "== requests the server answered"
tail -n +2 "$log"
echo "== to use the app yourself:"
echo "   build/release/app/matchday --home $home --api <server address> --store <server address> \\"
echo "     --wechat-api <server address> --weibo-api <server address> --interactive"
exit $status
