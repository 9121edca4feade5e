#!/usr/bin/env bash
# sonatrix-render end to end: a melody file and the same melody behind a
# player stub give the same sound; a file the driver refuses gives exit code 2
# and writes nothing.
set -u
render="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

sig='\x1dMade by Sonatrix. Version 3.0\x00\x00'
# three quarter notes at tempo 120: до, ми, соль of the first octave
printf "${sig}\x03\x00\x78\x04\x19\x04\x1d\x04\x20" > "$dir/tune.mus"
"$render" "$dir/tune.mus" -o "$dir/tune.wav" || fail "render of a good file failed"
[ "$(head -c 4 "$dir/tune.wav")" = "RIFF" ] || fail "no WAV header"
bytes=$(stat -c %s "$dir/tune.wav")
# 3 x 65 ticks x 17 fast ticks x 239 clocks ~ 0.66 s, plus the driver's start and a tail
[ "$bytes" -gt 60000 ] && [ "$bytes" -lt 120000 ] || fail "unexpected length: $bytes bytes"

head -c 1552 /dev/zero > "$dir/tune.com"
cat "$dir/tune.mus" >> "$dir/tune.com"
"$render" "$dir/tune.com" -o "$dir/com.wav" || fail "render of a .COM failed"
cmp -s "$dir/tune.wav" "$dir/com.wav" || fail "the .COM does not sound like its melody"

"$render" --from 2 --to 2 "$dir/tune.mus" -o "$dir/one.wav" || fail "render of one note failed"
[ "$(stat -c %s "$dir/one.wav")" -lt "$bytes" ] || fail "--from/--to played too much"

printf "${sig}\x03\x00\x13\x04\x19\x04\x1d\x04\x20" > "$dir/slow.mus"
"$render" "$dir/slow.mus" -o "$dir/slow.wav" 2> "$dir/err"
[ $? -eq 2 ] || fail "a tempo below 20 was not refused with code 2"
grep -q "tempo 19 is below 20" "$dir/err" || fail "the message does not say what is wrong: $(cat "$dir/err")"
[ ! -e "$dir/slow.wav" ] || fail "a refused file still wrote a WAV"

printf "${sig}\x09\x00\x78\x04\x19" > "$dir/short.mus"
"$render" "$dir/short.mus" -o "$dir/short.wav" 2> "$dir/err"
[ $? -eq 2 ] || fail "a file missing its notes was not refused"
echo "render: 5 checks passed"
