#!/usr/bin/env bash
# Every program's command line: --help (usage on stdout, exit 0), --version
# (the project's version), an unknown option (usage on stderr, exit 2); and
# a melody given on the command line starts the editor with it loaded.
# Arguments: VERSION SIM RENDER [SONATRIX PLAY_MELODY]
set -u
version=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for program in "$@"; do
  name=$(basename "$program")
  # No display and no sound: --help and --version must not need them.
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help >"$dir/out" 2>"$dir/err"
  [ $? -eq 0 ] || fail "$name --help: exit code $?"
  grep -q "^usage: $name" "$dir/out" || fail "$name --help: no usage on stdout"
  [ "$(wc -l <"$dir/out")" -gt 3 ] || fail "$name --help: no more than the usage"
  env -u DISPLAY "$program" --version >"$dir/out" 2>/dev/null
  [ $? -eq 0 ] || fail "$name --version: exit code"
  [ "$(cat "$dir/out")" = "$name $version" ] || fail "$name --version said: $(cat "$dir/out")"
  env -u DISPLAY "$program" --no-such-option >"$dir/out" 2>"$dir/err"
  [ $? -eq 2 ] || fail "$name --no-such-option: not exit code 2"
  [ ! -s "$dir/out" ] || fail "$name --no-such-option wrote to stdout"
  grep -q "no-such-option" "$dir/err" || fail "$name: the message does not name the option"
  grep -q "^usage: $name" "$dir/err" || fail "$name: no usage on stderr"
done

sim=$1
# The same melody, once given on the command line and once loaded with F3:
# the same screen. Its directory is drive C:, wherever the program starts.
mkdir -p "$dir/c/tunes"
sig='\x1dMade by Sonatrix. Version 3.0\x00\x00'
printf "${sig}\x03\x00\x78\x04\x19\x04\x1d\x04\x20" >"$dir/c/tunes/waltz.mus"
printf 'wait 500\nshot %s\n' "$dir/given.png" >"$dir/given.txt"
(cd / && "$sim" --open "$dir/c/tunes/waltz.mus" "$dir/given.txt") || fail "sim --open failed"
printf 'wait 300\ntap F3\nwait 100\ntype waltz\ntap Enter\nwait 500\nshot %s\n' "$dir/f3.png" >"$dir/f3.txt"
"$sim" --dir "$dir/c/tunes" "$dir/f3.txt" || fail "sim with F3 failed"
cmp -s "$dir/given.png" "$dir/f3.png" || fail "the melody given on the command line does not show as F3 loads it"
printf 'wait 500\nshot %s\n' "$dir/empty.png" >"$dir/empty.txt"
"$sim" --dir "$dir/c/tunes" "$dir/empty.txt" || fail "sim failed"
! cmp -s "$dir/given.png" "$dir/empty.png" || fail "the melody did not load"

# --dir with the file beneath it names it by its DOS path.
printf 'wait 500\nshot %s\n' "$dir/beneath.png" >"$dir/beneath.txt"
"$sim" --dir "$dir/c" --open "$dir/c/tunes/waltz.mus" "$dir/beneath.txt" || fail "--dir with --open failed"
[ -s "$dir/beneath.png" ] || fail "no shot"

# Files the drive cannot reach are refused before anything starts.
for bad in "--open $dir/none.mus" "--dir $dir/c/tunes --open $dir/c/other.mus" "--dir $dir/nodir"; do
  touch "$dir/c/other.mus"
  # shellcheck disable=SC2086
  "$sim" $bad "$dir/empty.txt" 2>"$dir/err"
  [ $? -eq 2 ] || fail "$bad: not refused with exit code 2"
  grep -q "^sonatrix-sim: " "$dir/err" || fail "$bad: no message"
done
echo "command lines: $# programs, --open checked"
