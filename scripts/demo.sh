#!/usr/bin/env bash
# Installs what is missing, builds, starts the sample server on 127.0.0.1
# and runs the app's start-up against it in a fresh app home.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMATCHDAY_TESTS=OFF
cmake --build build/release
home=$(mktemp -d /tmp/matchday-home.XXXXXX)
log=$(mktemp /tmp/matchday-server.XXXXXX)
build/release/tools/sample-server/matchday-sample-server --port 0 >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -s "$log" ] && break; sleep 0.1; done
base=$(head -n 1 "$log")
echo "sample server: $base"
for run in first second; do
  echo "== $run launch (app home $home)"
  build/release/app/matchday --home "$home" --api "$base" --store "$base" --for 3
done
echo "== settings after the launches ($home/Documents/ZVAppConfig.plist)"
cat "$home/Documents/ZVAppConfig.plist"
echo "== requests the server answered"
tail -n +2 "$log"
