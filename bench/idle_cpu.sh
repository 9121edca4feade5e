#!/usr/bin/env bash
# The idle editor's CPU use: runs sonatrix under a virtual X server, leaves
# it alone, and reads its CPU time from /proc over a fixed interval.
#   bench/idle_cpu.sh [seconds]      (SONATRIX=path overrides the binary)
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${SONATRIX:-$PWD/build/host/sdl/sonatrix}
seconds=${1:-10}
[ -x "$bin" ] || { echo "idle_cpu: $bin is not built" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "idle_cpu: Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "idle_cpu: Xvfb did not start" >&2; exit 1; }
display=":$(head -n1 "$work/display")"

# The editor's files land in its current directory: keep them out of the tree.
mkdir "$work/dos"
(cd "$work/dos" && exec env DISPLAY="$display" "$bin") 2>"$work/stderr" &
app_pid=$!
sleep 1
kill -0 "$app_pid" 2>/dev/null || { echo "idle_cpu: sonatrix ended early:" >&2; cat "$work/stderr" >&2; exit 1; }

ticks() { # utime + stime; the fields after the ")" of the command name
  local stat
  stat=$(<"/proc/$app_pid/stat")
  stat=${stat##*) }
  set -- $stat
  echo $(( ${12} + ${13} ))
}
hz=$(getconf CLK_TCK)
t0=$(date +%s.%N) c0=$(ticks)
sleep "$seconds"
t1=$(date +%s.%N) c1=$(ticks)
awk -v c="$((c1 - c0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v s="$seconds" \
  'BEGIN { printf "idle CPU: %.1f%% of one core over %d s\n", 100 * c / hz / (t1 - t0), s }'

# Closing as a user would: a quit signal, which the editor takes as its quit
# key; a second one ends it whatever it shows.
for _ in 1 2; do
  kill -TERM "$app_pid"
  for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null || break
done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "idle_cpu: sonatrix did not end on SIGTERM" >&2
else
  wait "$app_pid" || true
  app_pid=""
fi
exit 0
