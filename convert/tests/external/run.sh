#!/usr/bin/env bash
# The converter's files read by tools none of us wrote: mido, PC-BASIC,
# fluidsynth, rtttl-parse, and MIDI files made by abc2midi from its own
# examples. Usage: run.sh SONATRIX-CONVERT SONATRIX-RENDER JS-DIR
set -euo pipefail
convert=$1 render=$2 js=$3
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3  # Debian's, where python3-mido and python3-pcbasic live
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail=0
check() { "$py" "$here/check.py" "$@" || fail=1; }

"$py" "$here/make_melody.py" every every.mus
"$py" "$here/make_melody.py" short short.mus
"$render" --trace every.trace every.mus -o every.wav
"$render" --trace short.trace short.mus -o short.wav

# MIDI, both types: note starts and ends on the speaker's, within 1 ms.
"$convert" every.mus every.mid >/dev/null
"$convert" --midi-type 0 every.mus every0.mid >/dev/null
check midi every.mus every.mid every.trace
check midi every.mus every0.mid every.trace

# A synthesizer renders it.
fluidsynth -ni -g 0.5 -F synth.wav -r 48000 /usr/share/sounds/sf2/FluidR3_GM.sf2 every.mid \
  >/dev/null 2>&1 || fail=1
seconds=$("$py" -c "import mido; print(mido.MidiFile('every.mid').length)")
check synth every.mid synth.wav "$seconds"

# PLAY: PC-BASIC's own parser times the notes; PC-BASIC runs the program.
"$convert" every.mus every.bas >/dev/null
check play every.mid every.bas every.trace
"$convert" short.mus short.bas >/dev/null
check run-pcbasic short.bas

# Ringtones as rtttl-parse reads them.
for m in every short; do
  "$convert" $m.mus $m.rtttl >/dev/null
  "$convert" $m.mus $m.mid >/dev/null
  NODE_PATH="$js/node_modules" node "$here/rtttl_parse.js" $m.rtttl $m.json 2>/dev/null || fail=1
  check rtttl $m.json $m.mid
done

# WAV: the same samples sonatrix-render makes.
"$convert" every.mus every-convert.wav >/dev/null
if cmp -s every.wav every-convert.wav; then echo "wav: the same bytes as sonatrix-render"; else echo "wav: differs from sonatrix-render"; fail=1; fi

# The C header compiles and its tones last as long as the melody.
"$convert" every.mus tune.h >/dev/null
cat >main.c <<'C'
#include <stdio.h>
#include "tune.h"
int main(void) {
  unsigned long ms = 0;
  for (unsigned i = 0; i < TUNE_LENGTH; ++i) ms += tune_ms[i];
  printf("%lu\n", ms);
  return 0;
}
C
cc -std=c99 -Wall -Werror -o tune main.c || fail=1
total=$(./tune)
"$py" -c "
import sys, mido
want = mido.MidiFile('every.mid').length * 1000
print(f'C header: {$total} ms of tones; melody {want:.0f} ms')
sys.exit(0 if abs($total - want) <= 1 else 1)" || fail=1

# MIDI files none of us wrote: abc2midi's examples. The tunes with chords
# are read from their melody track.
for tune in boys:1 baym_rebin:2 coleraine:2 dergasn:2; do
  name=${tune%%:*} track=${tune##*:}
  abc2midi "/usr/share/doc/abcmidi/examples/$name.abc" -o "$name.mid" >/dev/null 2>&1 || true
  [ -s "$name.mid" ] || { echo "abc2midi made no $name.mid"; fail=1; continue; }
  opts=()
  [ "$track" != 1 ] && opts=(--track "$track")
  report=$("$convert" "${opts[@]}" "$name.mid" "$name.mus")
  echo "$report"
  "$convert" "$name.mus" "$name-back.mid" >/dev/null
  pick=$track
  [ "$track" = 1 ] && pick=$("$py" -c "
import mido
m = mido.MidiFile('$name.mid')
c = [sum(1 for x in t if x.type == 'note_on' and x.velocity) for t in m.tracks]
print(c.index(max(c)) + 1)")
  check import "$name.mid" "$pick" "$name-back.mid" "$report"
done

# Bad input: exit 1 and the place.
printf 'MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\x45' >bad.mid
if "$convert" bad.mid out.mus 2>err.txt; then fail=1; fi
grep -q "byte" err.txt && echo "bad MIDI: $(cat err.txt)" || fail=1
printf 'x:d=4,o=5,b=100:c,q' >bad.rtttl
if "$convert" bad.rtttl out.mus 2>err.txt; then fail=1; fi
grep -q "1:19" err.txt && echo "bad ringtone: $(cat err.txt)" || fail=1
[ ! -e out.mus ] || fail=1
set +e
"$convert" --bogus a b 2>/dev/null; [ $? = 2 ] || fail=1
set -e

[ "$fail" = 0 ] && echo "external checks: all passed"
exit "$fail"
