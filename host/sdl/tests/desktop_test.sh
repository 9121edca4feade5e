#!/usr/bin/env bash
# The editor in a real window under a window manager (Xvfb and openbox),
# driven with xdotool: a melody file given on the command line is loaded,
# Alt+F4 starts a block instead of closing the window, F12 gives the desktop
# its keys back, the window's close button asks about unsaved changes, and
# the window goes as soon as the editor quits.
# What the editor did is read back from the files it writes.
# Skips (77) when Xvfb, openbox, xdotool or x11-utils is missing.
set -u
sonatrix=$1
for tool in Xvfb openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -s "$dir/log" ] && sed 's/^/  sonatrix: /' "$dir/log"; exit 1; }

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$dir/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

sig='\x1dMade by Sonatrix. Version 3.0\x00\x00'
mkdir -p "$dir/c"
printf "${sig}\x03\x00\x78\x04\x19\x04\x1d\x04\x20" >"$dir/c/waltz.mus"
SDL_AUDIODRIVER=dummy "$sonatrix" "$dir/c/waltz.mus" >"$dir/log" 2>&1 &
editor=$!
pids+=($editor)
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Sonatrix' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window"
xdotool windowactivate --sync "$window" >/dev/null 2>&1
sleep 1
alive() { [ -e "/proc/$editor" ] && ! grep -q '^State:.*Z' "/proc/$editor/status"; }
keys() {
  for k in "$@"; do
    xdotool key --window 0 "$k"
    sleep 0.25
  done
}

# Notes 1 and 2 as the block (Alt+F4 begins it, Alt+F5 ends it), written
# out with Alt+F2: the window manager would have closed the window on Alt+F4.
keys Home alt+F4 Right alt+F5 alt+F2 b Return
sleep 0.5
alive || fail "Alt+F4 closed the window"
expected=$(printf "${sig}\x02\x00\x78\x04\x19\x04\x1d" | od -An -tx1)
[ "$(od -An -tx1 "$dir/c/B.MUS" 2>/dev/null)" = "$expected" ] ||
  fail "Alt+F4 did not begin the block (B.MUS: $(od -An -tx1 "$dir/c/B.MUS" 2>/dev/null))"

# F12: the desktop has its keys, and says so in the title.
keys F12
xdotool getwindowname "$window" | grep -q F12 || fail "F12 did not give the keys back"
keys F12
[ "$(xdotool getwindowname "$window")" = Sonatrix ] || fail "F12 did not take the keys again"

# An unsaved change, then the close button of the window's frame: the
# editor asks (Esc keeps it open), and N at the second question quits.
keys e
# The button is at the right end of the frame's title bar, above the window.
left=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
top=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
width=$(xwininfo -id "$window" | sed -n 's/^ *Width: *//p')
title=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= *[0-9]*, *[0-9]*, *\([0-9]*\),.*/\1/p')
close_x=$((left + width - 10))
close_y=$((top - title / 2))
xdotool mousemove "$close_x" "$close_y" click 1
sleep 0.7
alive || fail "the close button quit without asking about the unsaved change"
keys Escape
sleep 0.3
alive || fail "Esc at the question quit"
xdotool mousemove "$close_x" "$close_y" click 1
sleep 0.7
xdotool key --window 0 n
# The window goes at once, whatever the sound card takes to close.
gone=false
for _ in $(seq 10); do
  xdotool search --onlyvisible --name '^Sonatrix' >/dev/null 2>&1 || { gone=true; break; }
  sleep 0.05
done
$gone || fail "the window stayed half a second after the quit"
for _ in $(seq 50); do alive || break; sleep 0.1; done
alive && fail "N at the question did not quit"
wait "$editor"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
cmp -s "$dir/c/waltz.mus" <(printf "${sig}\x03\x00\x78\x04\x19\x04\x1d\x04\x20") ||
  fail "N saved the melody"
echo "desktop: Alt+F4 begins a block, F12 frees the keys, the close button asks first"
