"""Independent readings of what sonatrix-convert wrote, against the speaker
as sonatrix-render's port trace shows it. Each check prints its figures and
exits non-zero on a fault."""
import json
import math
import re
import subprocess
import sys
import wave

PIT = 1193181.0


def speaker(trace_path):
    """The speaker's sounding spans from a port trace: (start, end, hz) in
    seconds from the first sound; gate bits 0 and 1 of port 61h, channel 2's
    count low byte then high."""
    events = []
    port_b, low, high_next, divisor = 0, 0, False, 0
    last = None
    with open(trace_path) as f:
        for line in f:
            clock, port, value = line.split()
            clock, port, value = int(clock), int(port, 16), int(value, 16)
            if port == 0x61:
                port_b = value
            elif port == 0x43 and value >> 6 == 2:
                high_next = False
            elif port == 0x42:
                if high_next:
                    divisor = low | value << 8
                else:
                    low = value
                high_next = not high_next
            else:
                continue
            state = divisor if port_b & 3 == 3 else 0
            if events and events[-1][0] == clock:
                events[-1] = (clock, state)
            elif not events or events[-1][1] != state:
                events.append((clock, state))
    spans = []
    for (c0, s0), (c1, _) in zip(events, events[1:]):
        if s0 and c1 > c0:
            spans.append([c0, c1, PIT / s0])
    origin = spans[0][0]
    return [((a - origin) / PIT, (b - origin) / PIT, hz) for a, b, hz in spans]


def edges(spans):
    """Where a note can begin: the speaker starts, or changes pitch while on
    (a legato note runs into the next); where one can end: it stops, or
    changes pitch."""
    ons, offs = [], []
    for i, (a, b, _) in enumerate(spans):
        joined = i > 0 and abs(spans[i - 1][1] - a) < 1e-9
        ons.append(a)
        if joined:
            offs.append(a)
        if i + 1 == len(spans) or spans[i + 1][0] > b + 1e-9:
            offs.append(b)
    return ons, sorted(offs)


def nearest(sorted_list, x):
    import bisect
    i = bisect.bisect_left(sorted_list, x)
    best = min((abs(sorted_list[j] - x) for j in (i - 1, i) if 0 <= j < len(sorted_list)))
    return best


def midi_notes(path):
    import mido
    t, on, out = 0.0, {}, []
    for msg in mido.MidiFile(path):
        t += msg.time
        if msg.type == "note_on" and msg.velocity > 0:
            on[msg.note] = t
        elif msg.type in ("note_off", "note_on") and msg.note in on:
            out.append((on.pop(msg.note), t, msg.note))
    return sorted(out)


def compare_to_speaker(name, notes, spans, sounding):
    """Every note must start on a speaker onset and end on a speaker stop,
    within 1 ms, and there must be one note per sounding melody note."""
    ons, offs = edges(spans)
    origin = notes[0][0]
    worst_start = max(nearest(ons, a - origin) for a, _, _ in notes)
    worst_end = max(nearest(offs, b - origin) for _, b, _ in notes)
    print(f"{name}: {len(notes)} notes (melody sounds {sounding}); "
          f"largest start error {worst_start * 1000:.3f} ms, end error {worst_end * 1000:.3f} ms")
    ok = len(notes) == sounding and worst_start < 0.001 and worst_end < 0.001
    return ok


def sounding_notes(mus_path):
    """Notes that sound, less each glissando into its own pitch, which the
    speaker plays on into the next note as one tone (but not hoarse, whose
    last tick is silent)."""
    b = open(mus_path, "rb").read()
    cells = [(b[35 + 2 * i], b[36 + 2 * i]) for i in range((len(b) - 35) // 2)]
    n = 0
    for i, (attr, pitch) in enumerate(cells):
        if not pitch & 63:
            continue
        n += 1
        glide = (attr >> 4) & 3 == 3 and attr >> 6 != 2
        if glide and i + 1 < len(cells) and cells[i + 1][1] & 63 == pitch & 63:
            n -= 1
    return n


def merged_count(mid):
    """Notes as a PLAY string can hold them: a note that sounds into the
    same pitch after it is one tone."""
    notes = midi_notes(mid)
    return sum(1 for i, n in enumerate(notes)
               if i == 0 or not (notes[i - 1][2] == n[2] and abs(notes[i - 1][1] - n[0]) < 1e-6))


def check_midi(mus, mid, trace):
    return compare_to_speaker("mido " + mid, midi_notes(mid), speaker(trace), sounding_notes(mus))


def pcbasic_tones(bas):
    """PC-BASIC's own PLAY parser, with its tone generator replaced by a list."""
    code = (
        "import sys, pcbasic\n"
        "from pcbasic.basic import sound\n"
        "tones = []\n"
        "sound.Sound.emit_tone = lambda self, f, d, fill, loop, v, vol: tones.append((f, d, fill))\n"
        "with pcbasic.Session() as s:\n"
        "    s.execute(open(sys.argv[1]).read())\n"
        "    s.execute('RUN')\n"
        "print('TONES', repr(tones))\n"
    )
    out = subprocess.run(["/usr/bin/python3", "-c", code, bas], capture_output=True, text=True,
                         timeout=600)
    text = out.stdout
    tones = eval(text[text.index("TONES") + 6:])
    printed = text[:text.index("TONES")]
    return tones, printed


ERROR = re.compile(r"(Syntax error|Illegal function call|Overflow|Out of|Type mismatch|"
                   r"String too long|error) in \d+")


def check_play(mid, bas, trace):
    tones, printed = pcbasic_tones(bas)
    if ERROR.search(printed):
        print("PC-BASIC: " + printed.strip())
        return False
    notes, t = [], 0.0
    for f, d, fill in tones:
        if f > 0:
            # A tone that sounds to its end runs on into the same pitch after it.
            if notes and notes[-1][2] == f and abs(notes[-1][1] - t) < 1e-9:
                notes[-1][1] = t + d * fill
            else:
                notes.append([t, t + d * fill, f])
        t += d
    # PLAY's shortest word is L64 at T255, 14.7 ms: a sound or a silence
    # shorter than that cannot be written exactly and is judged apart.
    shortest = 240 / (255 * 64)
    ref = midi_notes(mid)
    if len(ref) != len(notes):
        print(f"PC-BASIC {bas}: {len(notes)} notes, MIDI {len(ref)}")
        return False
    spans = speaker(trace)
    ons, offs = edges(spans)
    worst = {True: 0.0, False: 0.0}
    for i, (a, b, _) in enumerate(notes):
        gap = ref[i + 1][0] - ref[i][1] if i + 1 < len(ref) else 0
        short = ref[i][1] - ref[i][0] < shortest or 1e-6 < gap < shortest
        if i > 0:
            pgap = ref[i][0] - ref[i - 1][1]
            short = short or ref[i - 1][1] - ref[i - 1][0] < shortest or 1e-6 < pgap < shortest
        worst[short] = max(worst[short], nearest(ons, a), nearest(offs, b))
    print(f"PC-BASIC {bas}: {len(notes)} notes; largest start or end error {worst[False] * 1000:.3f} ms, "
          f"{worst[True] * 1000:.3f} ms next to sounds or silences under 14.7 ms")
    return worst[False] < 0.001 and worst[True] < 0.006


def run_pcbasic(bas):
    """The program as PC-BASIC runs it, in real time with no sound device."""
    code = (
        "import sys, pcbasic\n"
        "with pcbasic.Session() as s:\n"
        "    s.execute(open(sys.argv[1]).read())\n"
        "    s.execute('RUN')\n"
        "    s.execute('PRINT \"END OF RUN\"')\n"
    )
    out = subprocess.run(["/usr/bin/python3", "-c", code, bas], capture_output=True, text=True,
                         timeout=300)
    ok = "END OF RUN" in out.stdout and not ERROR.search(out.stdout) and out.returncode == 0
    print(f"PC-BASIC ran {bas}: {'no error' if ok else out.stdout + out.stderr}")
    return ok


def check_synth(mid, wav_path, seconds):
    w = wave.open(wav_path)
    frames = w.readframes(w.getnframes())
    width = w.getsampwidth()
    n = len(frames) // width
    import array
    a = array.array("h" if width == 2 else "i")
    a.frombytes(frames[: n * width])
    peak = max(abs(x) for x in a) if a else 0
    length = w.getnframes() / w.getframerate()
    print(f"fluidsynth {mid}: {length:.2f} s of sound, peak {peak}; melody {seconds:.2f} s")
    return peak > 1000 and length >= seconds - 0.05


def key_of(hz):
    return round(69 + 12 * math.log2(hz / 440.0))


def check_rtttl(parsed_json, mid):
    """rtttl-parse's notes against the exported MIDI's (both by sound):
    the same pitches, players' octaves 4..7 aside, in the same order."""
    parsed = json.load(open(parsed_json))
    got = [key_of(n["frequency"]) for n in parsed["melody"] if n["frequency"] > 0]
    want = []
    for _, _, k in midi_notes(mid):
        while k < 60:
            k += 12
        want.append(k)
    # A length no single ringtone note has is two notes of one pitch.
    def runs(seq):
        return [k for i, k in enumerate(seq) if i == 0 or seq[i - 1] != k]
    total = sum(n["duration"] for n in parsed["melody"]) / 1000
    notes = midi_notes(mid)
    print(f"rtttl-parse: {len(got)} notes, {total:.2f} s; melody {len(want)} notes, "
          f"{notes[-1][1]:.2f} s")
    return runs(got) == runs(want) and abs(total - notes[-1][1]) < 0.02 * notes[-1][1] + 0.1


def check_import(source_mid, track, imported_mid, report):
    """A file none of us wrote: the melody's notes begin where the source's
    do, within the error the import reported, with the source's pitches."""
    import mido
    m = mido.MidiFile(source_mid)
    on, tempo, src = {}, 500000, []
    # Every track's messages in time order, so tempo events reach all.
    abs_msgs = []
    for i, tr in enumerate(m.tracks):
        tick = 0
        for msg in tr:
            tick += msg.time
            abs_msgs.append((tick, i + 1, msg))
    abs_msgs.sort(key=lambda x: x[0])
    last_tick, seconds = 0, 0.0
    for tick, tr, msg in abs_msgs:
        seconds += mido.tick2second(tick - last_tick, m.ticks_per_beat, tempo)
        last_tick = tick
        if msg.type == "set_tempo":
            tempo = msg.tempo
        if tr != track:
            continue
        # A key struck again before it is let go: first on, first off.
        if msg.type == "note_on" and msg.velocity > 0:
            on.setdefault(msg.note, []).append(seconds)
        elif msg.type in ("note_off", "note_on") and on.get(msg.note):
            src.append((on[msg.note].pop(0), seconds, msg.note))
    src.sort()
    # One voice: the highest note sounding at each start.
    line = []
    for a, b, k in src:
        if line and a < line[-1][1] - 1e-9:
            if a == line[-1][0] or k < line[-1][2]:
                continue
            line[-1] = (line[-1][0], a, line[-1][2])
        line.append((a, b, k))
    mel = midi_notes(imported_mid)
    err = float(re.search(r"largest timing error ([0-9.]+) ms", report).group(1)) / 1000
    # In order: each source note is the next melody note of its pitch
    # (split pieces of one long note are skipped over), beginning within the
    # reported error and the 1 ms the export may add.
    worst, wrong, j = 0.0, 0, 0
    for a, b, k in line:
        while j < len(mel) and mel[j][0] < a - err - 0.001:
            j += 1
        m = j
        while m < len(mel) and mel[m][0] <= a + err + 0.001 and (mel[m][2] - k) % 12:
            m += 1
        if m >= len(mel) or mel[m][0] > a + err + 0.001:
            wrong += 1
            if wrong <= 5:
                print(f"  source {k} at {a:.3f} s: no melody note of its pitch within the error")
            continue
        worst = max(worst, abs(mel[m][0] - a))
        j = m + 1
    print(f"{source_mid}: {len(line)} source notes, {len(mel)} melody notes; largest start "
          f"error {worst * 1000:.1f} ms (reported {err * 1000:.1f} ms); {wrong} wrong")
    return wrong == 0


if __name__ == "__main__":
    what, args = sys.argv[1], sys.argv[2:]
    ok = {
        "midi": lambda: check_midi(*args),
        "play": lambda: check_play(*args),
        "run-pcbasic": lambda: run_pcbasic(*args),
        "synth": lambda: check_synth(args[0], args[1], float(args[2])),
        "rtttl": lambda: check_rtttl(*args),
        "import": lambda: check_import(args[0], int(args[1]), args[2], args[3]),
    }[what]()
    sys.exit(0 if ok else 1)
