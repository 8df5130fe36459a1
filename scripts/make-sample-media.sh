#!/usr/bin/env bash
# Makes the sample server's small real media under tools/sample-data/media
# with the ffmpeg program (Debian package ffmpeg). The results are committed;
# run this again only to change them. Deterministic: no time stamps, fixed
# encoder settings.
set -euo pipefail
out=$(cd "$(dirname "$0")/.." && pwd)/tools/sample-data/media
command -v ffmpeg >/dev/null || { echo "needs ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
common=(-map_metadata -1 -fflags +bitexact -flags:v +bitexact -c:v mpeg4 -g 25 -pix_fmt yuv420p)

# Single files: a few seconds of a test pattern, tiny pictures.
ff -f lavfi -i "testsrc=size=192x108:rate=25:duration=5" "${common[@]}" -q:v 2 -movflags +faststart "$out/goal-clip.mp4"
ff -f lavfi -i "smptebars=size=96x54:rate=25:duration=3" "${common[@]}" -q:v 8 -movflags +faststart "$out/dunk-mix.mp4"
ff -f lavfi -i "rgbtestsrc=size=96x54:rate=25:duration=4" "${common[@]}" -q:v 8 -movflags +faststart "$out/press-talk.mp4"
# A long one (100 s, one picture a second) for play positions deep into a video.
ff -f lavfi -i "testsrc=size=64x36:rate=1:duration=100" "${common[@]}" -g 10 -q:v 31 -movflags +faststart "$out/full-match.mp4"

# HLS streams: 2-second MPEG-TS segments named 0.ts, 1.ts, ... beside index.m3u8.
# The HLS muxer asks for the stream header apart from the pictures, which
# MPEG-TS has no place for: dump_extra puts it before every key picture, so
# each segment decodes on its own (as a player joining there must).
hls() {
    local name=$1 source=$2 seconds=$3
    rm -rf "${out:?}/$name"
    mkdir -p "$out/$name"
    ff -f lavfi -i "$source=size=96x54:rate=25:duration=$seconds" "${common[@]}" -q:v 8 -bsf:v dump_extra \
        -f hls -hls_time 2 -hls_list_size 0 -hls_playlist_type vod -start_number 0 \
        -hls_segment_filename "$out/$name/%d.ts" "$out/$name/index.m3u8"
}
hls derby-highlights testsrc 8
hls final-quarter smptebars 6
ls -l "$out" "$out"/*/
