#!/usr/bin/env bash
# --audio-frames takes a whole number of frames within its bounds; anything
# else is refused before a window opens, with exit code 2 and a message that
# says what it takes.
set -u
program=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for bad in 0 15 8193 64x x -64 ""; do
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" --audio-frames "$bad" >/dev/null 2>"$err"
  [ $? -eq 2 ] || fail "--audio-frames '$bad': not exit code 2"
  grep -q "^sonatrix: --audio-frames takes a number from 16 to 8192, not $bad\$" "$err" ||
    fail "--audio-frames '$bad': $(cat "$err")"
done
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --audio-frames >/dev/null 2>"$err"
[ $? -eq 2 ] && grep -q "no number after --audio-frames" "$err" || fail "no number: $(cat "$err")"
# A good one gets as far as the display.
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --audio-frames 128 >/dev/null 2>"$err"
grep -q "cannot open a window" "$err" || fail "--audio-frames 128: $(cat "$err")"
echo "--audio-frames: bounds checked"
