#!/usr/bin/env bash
# Makes the sample server's pictures under tools/sample-data/images with
# ffmpeg (Debian package ffmpeg) from the sample media that
# make-sample-media.sh made: video thumbnails as 160x90 JPEG frames of the
# clips, team logos as 64x64 PNG discs with the team's initials (transparent
# corners), avatars as 64x64 JPEG or PNG crops. The results are committed;
# run this again only to change them. Deterministic: fixed frames and
# settings, no time stamps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
media=$root/tools/sample-data/media
out=$root/tools/sample-data/images
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
command -v ffmpeg >/dev/null || { echo "needs ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }
[ -f "$font" ] || { echo "needs $font (apt-get install fonts-dejavu-core)" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
png=(-map_metadata -1 -fflags +bitexact -flags +bitexact -frames:v 1)
jpg=(-map_metadata -1 -fflags +bitexact -flags +bitexact -frames:v 1 -q:v 4)
label() { echo "drawtext=fontfile=$font:text='$1':fontcolor=white:fontsize=$2:x=(w-tw)/2:y=(h-th)/2:borderw=1:bordercolor=black@0.6"; }

# Thumbnails: a frame of one of the clips (taken in turn), its video id written on it.
clips=(goal-clip.mp4 dunk-mix.mp4 press-talk.mp4 full-match.mp4)
for id in $(seq 101 132); do
    i=$((id - 101))
    clip=${clips[$((i % 4))]}
    at=$(printf "%d.%d" $(((i / 4) % 3)) $(((i * 3) % 10)))
    ff -ss "$at" -i "$media/$clip" -vf "scale=160:90:flags=bicubic,$(label "$id" 26)" "${jpg[@]}" "$out/thumb-$id.jpg"
done

# Team logos: a coloured disc on transparency, the colour from the name.
logo() {
    local name=$1 text=$2 hex r g b
    hex=$(printf "%s" "$name" | md5sum | cut -c1-6)
    r=$((16#${hex:0:2} / 2 + 40)) g=$((16#${hex:2:2} / 2 + 40)) b=$((16#${hex:4:2} / 2 + 40))
    ff -f lavfi -i "color=c=black:s=64x64,format=rgba" \
        -vf "geq=r='$r':g='$g':b='$b':a='if(lt(hypot(X-31.5,Y-31.5),30),255,0)',$(label "$text" 20)" \
        "${png[@]}" "$out/team-$name.png"
}
for team in arsenal:ARS atletico:ATM barcelona:BAR cavaliers:CLE celtics:BOS chelsea:CHE guangdong:GD \
    guoan:GA hengda:HD jeonbuk:JB jianye:JY lakers:LAL liaoning:LN liverpool:LIV luneng:LN mancity:MCI \
    manutd:MUN realmadrid:RMA rockets:HOU sevilla:SEV shanggang:SG shenhua:SH shougang:BJ spurs:TOT \
    spurs-nba:SAS suning:SN sydney:SYD warriors:GSW xinjiang:XJ; do
    logo "${team%%:*}" "${team#*:}"
done

# Avatars: square crops of the clips; the accounts' as JPEG, the rest PNG.
avatar() {
    local name=$1 clip=$2 at=$3 ext=$4 text=$5 args
    if [ "$ext" = jpg ]; then args=("${jpg[@]}"); else args=("${png[@]}"); fi
    ff -ss "$at" -i "$media/$clip" -vf "crop=ih:ih,scale=64:64:flags=bicubic,$(label "$text" 18)" "${args[@]}" \
        "$out/$name.$ext"
}
avatar avatar-800001 goal-clip.mp4 1.0 jpg 01
avatar avatar-800002 dunk-mix.mp4 0.5 jpg 02
avatar avatar-800003 press-talk.mp4 1.5 jpg 03
avatar avatar-800004 full-match.mp4 20 jpg 04
avatar avatar-default dunk-mix.mp4 0 png ?
avatar avatar-wx0001 press-talk.mp4 0.2 png WX1
avatar avatar-wx0002 press-talk.mp4 2.2 png WX2
avatar avatar-wb0001 goal-clip.mp4 2.0 png WB1
avatar avatar-wb0002 goal-clip.mp4 3.0 png WB2
# The home tab's activity entry.
ff -ss 1 -i "$media/goal-clip.mp4" -vf "crop=ih:ih,scale=80:80:flags=bicubic,$(label "GO" 28)" "${png[@]}" \
    "$out/activity.png"
du -sh "$out"; ls "$out" | wc -l
