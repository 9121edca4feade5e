#!/usr/bin/env python3
"""Writes the melody fixtures of fixtures/ (run it from anywhere).

The corpus uses the committed files; this only records how they were made.
A melody file: 32-byte signature field, note count (16-bit LE), initial
tempo, then per note an attribute byte (duration + 16*trait + 64*timbre)
and a pitch byte (pitch 1..63, 0 for a rest, + 64*tempo mark).
"""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
SIGNATURE = b"Made by Sonatrix. Version 3.0"


def melody(notes, tempo):
    field = bytes([len(SIGNATURE)]) + SIGNATURE + b"\0\0"
    body = b"".join(bytes([a, p]) for a, p in notes)
    return field + len(notes).to_bytes(2, "little") + bytes([tempo]) + body


def note(pitch, duration, trait=0, timbre=0, mark=0):
    return (duration + 16 * trait + 64 * timbre, pitch + 64 * mark)


def write(name, data):
    path = os.path.join(HERE, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# 130 notes: seven and a bit score lines, every duration, rests, all four
# traits and timbres, a faster and a slower tempo mark.
durations = [2, 4, 2, 2, 3, 1, 4, 6, 0, 5, 7, 8]
long_notes = []
for i in range(130):
    pitch = 0 if i % 9 == 8 else 13 + (i * 5) % 40
    d = durations[i % len(durations)]
    if pitch == 0:
        d = [2, 4, 6, 8][i // 9 % 4]
    mark = 1 if i == 40 else 3 if i == 80 else 0
    long_notes.append(note(pitch, d, (i // 17) % 4, (i // 29) % 4, mark))
write("LONG.MUS", melody(long_notes, 132))

# Ten short notes at a fast tempo: quick to play and to print.
short = [25, 27, 29, 30, 32, 0, 34, 36, 37, 32]
write("SHORT.MUS", melody([note(p, 1 if i % 3 else 2) for i, p in enumerate(short)], 184))

# A tune in a folder, loaded by its path.
waltz = [32, 37, 41, 44, 41, 37, 39, 42, 46, 42, 39, 36]
write("TUNES/WALTZ.MUS", melody([note(p, 4 if i % 3 else 5, 1) for i, p in enumerate(waltz)], 160))

# A file whose header is not a melody file's.
write("BAD.MUS", b"This is not a melody file, only some text.\r\n" * 2)

# A folder where a melody would be written: saving there is refused. Git
# keeps no empty folder, hence the file inside.
write("LOCKED.MUS/README", b"a folder named like a melody file\n")

# Other formats for Alt+F3 to read in as a block: a ringtone, a MIDI file
# with a chord and a note below the editor's lowest (120 beats a minute, 96
# ticks a beat), and one no reader could use.
write("IMPORT/PART.RTX", b"part:d=8,o=6,b=180:c,e,g,4c7")
events = bytes([0, 0x90, 60, 80, 0, 0x90, 67, 80, 96, 0x80, 60, 0, 0, 0x80, 67, 0,
                0, 0x90, 64, 80, 48, 0x80, 64, 0, 0, 0x90, 21, 80, 48, 0x80, 21, 0,
                0, 0xFF, 0x2F, 0])
write("IMPORT/PART.MID", b"MThd" + (6).to_bytes(4, "big") + bytes([0, 0, 0, 1, 0, 96])
      + b"MTrk" + len(events).to_bytes(4, "big") + events)
write("IMPORT/JUNK.MID", b"MThd but nothing a reader could use")
