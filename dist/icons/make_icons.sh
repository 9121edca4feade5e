#!/usr/bin/env bash
# Draws the icons from the editor's own screen: the treble clef and two
# notes of a short melody, as sonatrix-sim shows them, cut out and scaled to
# square with the display's tall pixels (350 rows shown as 480). Needs
# netpbm. Usage: dist/icons/make_icons.sh build/host/sim/sonatrix-sim
set -euo pipefail
sim=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '\x1dMade by Sonatrix. Version 3.0\x00\x00\x03\x00\x78\x04\x19\x04\x1d\x04\x20' >"$work/ICON.MUS"
printf 'wait 500\ntap End\nwait 200\nshot %s\n' "$work/screen.png" >"$work/script.txt"
"$sim" --open "$work/ICON.MUS" "$work/script.txt"
pngtopnm "$work/screen.png" | pnmcut -left 14 -top 15 -width 96 -height 70 >"$work/cut.ppm"
# Pixel for pixel where the icon is larger than the cut, smoothed below it.
pamscale -nomix -xsize 128 -ysize 128 "$work/cut.ppm" | pnmtopng -compression 9 >"$here/sonatrix-128.png"
pamscale -nomix -xsize 256 -ysize 256 "$work/cut.ppm" | pnmtopng -compression 9 >"$here/sonatrix-256.png"
pamscale -xsize 64 -ysize 64 "$work/cut.ppm" | pnmtopng -compression 9 >"$here/sonatrix-64.png"
pamscale -xsize 48 -ysize 48 "$work/cut.ppm" | pnmtopng -compression 9 >"$here/sonatrix-48.png"
