"""Writes a melody file by the format's own layout: every trait, timbre,
tempo mark and length, rests, repeated pitches and both ends of the range."""
import sys

SIGNATURE = b"Made by Sonatrix. Version 3.0"


def melody(kind):
    notes = []
    if kind == "every":
        i = 0
        for trait in range(4):
            for timbre in range(4):
                for code in range(9):
                    mark = 1 if i % 7 == 3 else (3 if i % 11 == 5 else 0)
                    pitch = 1 + (i * 11) % 63
                    notes.append((code | trait << 4 | timbre << 6, pitch | mark << 6))
                    if i % 9 == 4:
                        notes.append((code % 5, 0))
                    if i % 13 == 6:
                        notes.append(notes[-1])
                    i += 1
        notes += [(0x14, 63), (0x14, 1)]
        tempo = 92
    else:  # short: a few plain notes, for running in an interpreter
        notes = [(4, 32), (2, 34), (2, 36), (0x12, 37), (4, 0), (0x14, 39), (6, 32)]
        tempo = 120
    header = bytes([len(SIGNATURE)]) + SIGNATURE + b"\0\0"
    header += bytes([len(notes) & 255, len(notes) >> 8, tempo])
    return header + b"".join(bytes(n) for n in notes)


if __name__ == "__main__":
    with open(sys.argv[2], "wb") as f:
        f.write(melody(sys.argv[1]))
