// The converters against the formats' own definitions: tick counts from
// the driver's rules (8d+1 ticks a note, 239 clocks a fast tick), MIDI
// bytes written out by hand, ringtones and PLAY strings with known notes.
#include "convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace convert {
namespace {

using model::NoteCell;

NoteCell N(int code, int trait, int timbre, int pitch, int mark = 0) {
  return {static_cast<uint8_t>(code | trait << 4 | timbre << 6),
          static_cast<uint8_t>(pitch | mark << 6)};
}

// Every trait with every timbre, rests, both marks, repeated pitches.
Melody EveryKind() {
  Melody m;
  m.tempo = 92;
  int i = 0;
  for (int trait = 0; trait < 4; ++trait)
    for (int timbre = 0; timbre < 4; ++timbre)
      for (const int code : {1, 2, 4, 5, 7}) {
        const int mark = i % 7 == 3 ? 1 : (i % 11 == 5 ? 3 : 0);
        m.notes.push_back(N(code, trait, timbre, 13 + (i * 5) % 40, mark));
        if (i % 9 == 4) m.notes.push_back(N(code % 4, 0, 0, 0));
        // A glide into its own pitch is one tone; repeats of it are below.
        if (i % 13 == 6 && trait != 3) m.notes.push_back(m.notes.back());
        ++i;
      }
  return m;
}

// What survives a format that keeps sound but no timbre: glissando is
// heard as legato, every timbre as pure.
Melody Plain(Melody m) {
  for (NoteCell& n : m.notes) {
    n.attribute &= 0x3F;
    if (n.Trait() == 3) n.attribute = static_cast<uint8_t>((n.attribute & 0x0F) | 0x10);
  }
  return m;
}

// A string of the bytes written, NULs included.
template <std::size_t K>
std::string Raw(const char (&s)[K]) {
  return std::string(s, K - 1);
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

Melody MustImport(std::span<const uint8_t> bytes, Format f, const ImportOptions& o = {}) {
  const Result<Imported> r = Import(bytes, f, o);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().Text());
  return r.ok() ? r.value().melody : Melody{};
}

std::vector<uint8_t> MustExport(const Melody& m, Format f, const ExportOptions& o = {}) {
  const Result<std::vector<uint8_t>> r = Export(m, f, o);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().Text());
  return r.ok() ? r.value() : std::vector<uint8_t>{};
}

void ExpectSameNotes(const Melody& want, const Melody& got) {
  EXPECT_EQ(want.tempo, got.tempo);
  ASSERT_EQ(want.notes.size(), got.notes.size());
  for (std::size_t i = 0; i < want.notes.size(); ++i)
    EXPECT_EQ(want.notes[i], got.notes[i])
        << "note " << i + 1 << ": attribute " << int{got.notes[i].attribute} << " pitch "
        << int{got.notes[i].pitch} << ", want " << int{want.notes[i].attribute} << " "
        << int{want.notes[i].pitch};
}

// ---------------------------------------------------------------- timeline

TEST(Timeline, TicksFollowTheDriversRules) {
  // Tempo 92: period round(8125 / 368) = 22 fast ticks of 239 clocks. A
  // non-legato quarter is 65 ticks, sounding 56; a staccato eighth 33 of
  // which 12 sound; a legato eighth sounds all 33 but the melody's last.
  Melody m;
  m.tempo = 92;
  m.notes = {N(4, 0, 0, 32), N(2, 2, 0, 44), N(2, 1, 0, 20)};
  const Timeline t = SoundTimeline(m);
  ASSERT_EQ(t.ticks.size(), 65u + 33 + 33);
  const uint64_t tick = 22 * 239;
  int heard[4] = {};
  for (std::size_t k = 0; k < t.ticks.size(); ++k) {
    EXPECT_EQ(t.ticks[k].clock, k * tick);
    if (t.ticks[k].divisor) ++heard[t.ticks[k].note];
  }
  EXPECT_EQ(heard[1], 56);
  EXPECT_EQ(heard[2], 12);
  EXPECT_EQ(heard[3], 32);
  EXPECT_EQ(t.ticks[0].divisor, 1193181 / 440);
  EXPECT_EQ(t.end, 131 * tick);
}

TEST(Timeline, TempoMarksChangeThePeriodFromTheNotesSecondTick) {
  Melody m;
  m.tempo = 92;
  m.notes = {N(0, 0, 0, 32), N(0, 0, 0, 32, 1), N(0, 0, 0, 32, 3)};
  const Timeline t = SoundTimeline(m);
  ASSERT_EQ(t.ticks.size(), 27u);
  EXPECT_EQ(t.ticks[10].clock - t.ticks[9].clock, 22u * 239);
  EXPECT_EQ(t.ticks[11].clock - t.ticks[10].clock, 21u * 239);
  EXPECT_EQ(t.ticks[19].clock - t.ticks[18].clock, 21u * 239);
  EXPECT_EQ(t.ticks[20].clock - t.ticks[19].clock, 22u * 239);
}

TEST(Timeline, EqualsTheMachineRunWithEveryFastTick) {
  const Melody m = EveryKind();
  const Timeline fast = SoundTimeline(m);
  const Timeline slow = SoundTimelineOnMachine(m);
  EXPECT_EQ(fast.end, slow.end);
  ASSERT_EQ(fast.ticks.size(), slow.ticks.size());
  for (std::size_t k = 0; k < fast.ticks.size(); ++k)
    ASSERT_EQ(fast.ticks[k], slow.ticks[k]) << "tick " << k;
}

TEST(Timeline, LongMelodiesInPartsEqualTheMachineRun) {
  // Parts of 512 notes meet at legato, glissando and marked notes alike.
  Melody m;
  m.tempo = 120;
  const Melody every = EveryKind();
  while (m.notes.size() < 1600)
    m.notes.insert(m.notes.end(), every.notes.begin(), every.notes.end());
  m.notes.resize(1600);
  const Timeline fast = SoundTimeline(m);
  const Timeline slow = SoundTimelineOnMachine(m);
  EXPECT_EQ(fast.end, slow.end);
  ASSERT_EQ(fast.ticks.size(), slow.ticks.size());
  for (std::size_t k = 0; k < fast.ticks.size(); ++k)
    ASSERT_EQ(fast.ticks[k], slow.ticks[k]) << "tick " << k;
}

// ---------------------------------------------------------------- melody files

TEST(MelodyFiles, MusAndComRoundTripByteForByte) {
  const Melody m = EveryKind();
  const std::vector<uint8_t> mus = MustExport(m, Format::kMus);
  ASSERT_EQ(mus.size(), 35 + 2 * m.notes.size());
  EXPECT_EQ(mus[0], 29);
  EXPECT_EQ(std::string(mus.begin() + 1, mus.begin() + 30), "Made by Sonatrix. Version 3.0");
  EXPECT_EQ(mus[32] | mus[33] << 8, static_cast<int>(m.notes.size()));
  EXPECT_EQ(mus[34], 92);
  ExpectSameNotes(m, MustImport(mus, Format::kMus));
  const std::vector<uint8_t> com = MustExport(m, Format::kCom);
  EXPECT_EQ(DetectFormat(com, "x.bin"), Format::kCom);
  ExpectSameNotes(m, MustImport(com, Format::kCom));
}

TEST(MelodyFiles, BadFilesNameTheByte) {
  std::vector<uint8_t> good = MustExport(EveryKind(), Format::kMus);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int64_t offset;
  };
  std::vector<Case> cases;
  cases.push_back({"short", {good.begin(), good.begin() + 20}, 20});
  auto sig = good;
  sig[5] = 'x';
  cases.push_back({"signature", sig, 0});
  auto count = good;
  count[32] += 1;
  cases.push_back({"count", count, 32});
  auto tempo = good;
  tempo[34] = 19;
  cases.push_back({"tempo", tempo, 34});
  for (const Case& c : cases) {
    const Result<Imported> r = Import(c.bytes, Format::kMus);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().offset, c.offset) << c.what << ": " << r.error().Text();
    EXPECT_FALSE(r.error().message.empty());
  }
}

TEST(MelodyFiles, ExportRefusesWhatCannotPlay) {
  Melody empty;
  EXPECT_FALSE(Export(empty, Format::kMidi).ok());
  Melody slow = EveryKind();
  slow.tempo = 10;
  EXPECT_FALSE(Export(slow, Format::kMus).ok());
}

// ---------------------------------------------------------------- detection

TEST(Detect, ByContentBeforeName) {
  const std::vector<uint8_t> mus = MustExport(EveryKind(), Format::kMus);
  const std::string midi = Raw("MThd\0\0\0\6\0\0\0\1\0\x60");
  struct Case {
    std::string bytes;
    const char* name;
    Format want;
  };
  const Case cases[] = {
      {std::string(mus.begin(), mus.end()), "tune.mid", Format::kMus},
      {midi, "tune.txt", Format::kMidi},
      {"RIFF\0\0\0\0WAVEfmt ", "a.mus", Format::kWav},
      {"10 PLAY \"CDE\"\n", "a.txt", Format::kPlay},
      {"Beep:d=4,o=5,b=100:c,d,e", "a.bin", Format::kRtttl},
      {"nothing here", "song.rtx", Format::kRtttl},
      {"nothing here", "SONG.MID", Format::kMidi},
      {"nothing here", "song", Format::kUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(DetectFormat(Bytes(c.bytes), c.name), c.want) << c.name;
}

// ---------------------------------------------------------------- MIDI

// A type-0 file by hand: 96 ticks a quarter, tempo 500000 (a quarter is
// half a second), with running status and a note-on of velocity 0 as off.
std::string HandMidi(const std::string& events) {
  std::string track = events + Raw("\x00\xFF\x2F\x00");
  std::string len;
  for (int i = 3; i >= 0; --i) len += static_cast<char>(track.size() >> (8 * i));
  return Raw("MThd\0\0\0\6\0\0\0\1\0\x60") + "MTrk" + len + track;
}

// A file as written brings the melody back whole; read by its sound alone
// (a track chosen, or the file changed elsewhere) every trait and tempo
// mark comes back, glissando as legato and every timbre as pure.
TEST(Midi, EveryTraitAndTempoMarkComesBack) {
  const Melody m = EveryKind();
  for (const int type : {0, 1}) {
    ExportOptions o;
    o.midi_type = type;
    std::vector<uint8_t> file = MustExport(m, Format::kMidi, o);
    ASSERT_GE(file.size(), 14u);
    EXPECT_EQ(file[9], type);
    const Result<Imported> whole = Import(file, Format::kMidi);
    ASSERT_TRUE(whole.ok()) << whole.error().Text();
    ExpectSameNotes(m, whole.value().melody);

    ImportOptions by_track;
    by_track.track = type == 0 ? 1 : 2;
    const Result<Imported> heard = Import(file, Format::kMidi, by_track);
    ASSERT_TRUE(heard.ok()) << heard.error().Text();
    ExpectSameNotes(Plain(m), heard.value().melody);
    EXPECT_LT(heard.value().report.largest_error_ms, 0.1);

    // The track's name, changed by another program.
    const std::string name = "Speaker";
    const auto at = std::search(file.begin(), file.end(), name.begin(), name.end());
    ASSERT_NE(at, file.end());
    *at = 's';
    const Result<Imported> changed = Import(file, Format::kMidi);
    ASSERT_TRUE(changed.ok()) << changed.error().Text();
    ExpectSameNotes(Plain(m), changed.value().melody);
  }
}

TEST(Midi, AGlideIntoItsOwnPitchIsOneNote) {
  // The speaker never stops or changes between the two: 33 + 33 ticks.
  Melody m;
  m.tempo = 92;
  m.notes = {N(2, 3, 0, 30), N(2, 3, 0, 30), N(2, 0, 0, 35)};
  const std::vector<uint8_t> file = MustExport(m, Format::kMidi);
  const Result<Imported> back = Import(file, Format::kMidi);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  std::vector<int> pitches;
  for (const NoteCell& n : back.value().melody.notes) pitches.push_back(n.PitchCode());
  EXPECT_EQ(pitches, (std::vector<int>{30, 30, 35}));  // a whole-tick cut: 65 + 1
  EXPECT_EQ(back.value().report.notes_read, 2);
}

// Drums are the voice only when nothing else sounds, but then they are.
TEST(Midi, AFileOfDrumsAloneIsStillRead) {
  const std::string f =
      HandMidi(Raw("\x00\x99\x3C\x64"
                   "\x60\x3C\x00"
                   "\x00\x3E\x64"
                   "\x60\x3E\x00"));
  const Result<Imported> r = Import(Bytes(f), Format::kMidi);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r.value().report.notes_kept, 2);
}

TEST(Midi, ChordsBecomeTheirHighestNote) {
  // Eighths (48 ticks): A4 with C4 under it, then B4 alone, then C5 held
  // while E5 enters half way and takes over.
  const std::string f =
      HandMidi(Raw("\x00\x90\x45\x64"
                   "\x00\x3C\x64"
                   "\x30\x45\x00"
                   "\x00\x3C\x00"
                   "\x00\x47\x64"
                   "\x30\x80\x47\x00"
                   "\x00\x90\x48\x64"
                   "\x18\x4C\x64"
                   "\x18\x48\x00"
                   "\x18\x4C\x00"));
  const Result<Imported> r = Import(Bytes(f), Format::kMidi);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  std::vector<int> pitches;
  for (const NoteCell& n : r.value().melody.notes)
    if (n.PitchCode()) pitches.push_back(n.PitchCode());
  // A4 is 440 Hz, pitch code 32; B4 34; C5 35; E5 39.
  EXPECT_EQ(pitches, (std::vector<int>{32, 34, 35, 39}));
  EXPECT_EQ(r.value().report.notes_read, 5);
  EXPECT_EQ(r.value().report.chords_reduced, 2);
}

TEST(Midi, NotesOutOfRangeMoveByOctaves) {
  // C1 (24) and C8 (108): the speaker's range is D2..E7.
  const std::string f =
      HandMidi(Raw("\x00\x90\x18\x64"
                   "\x60\x18\x00"
                   "\x00\x6C\x64"
                   "\x60\x6C\x00"));
  const Result<Imported> r = Import(Bytes(f), Format::kMidi);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r.value().report.notes_moved, 2);
  const auto& n = r.value().melody.notes;
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(model::FrequencyTable[n[0].PitchCode()], 130);   // C3
  EXPECT_EQ(model::FrequencyTable[n[1].PitchCode()], 2093);  // C7
}

TEST(Midi, TrackChannelAndTransposeOptions) {
  // Channel 1 has two notes, channel 2 three: the default takes channel 2.
  const std::string f =
      HandMidi(Raw("\x00\x90\x45\x64"
                   "\x00\x91\x40\x64"
                   "\x30\x80\x45\x00"
                   "\x00\x81\x40\x00"
                   "\x00\x90\x47\x64"
                   "\x00\x91\x41\x64"
                   "\x30\x80\x47\x00"
                   "\x00\x81\x41\x00"
                   "\x00\x91\x43\x64"
                   "\x30\x81\x43\x00"));
  const auto pitches = [&](const ImportOptions& o) {
    std::vector<int> p;
    for (const NoteCell& n : MustImport(Bytes(f), Format::kMidi, o).notes)
      if (n.PitchCode()) p.push_back(n.PitchCode());
    return p;
  };
  EXPECT_EQ(pitches({}), (std::vector<int>{27, 28, 30}));  // E4 F4 G4
  ImportOptions ch1;
  ch1.channel = 1;
  EXPECT_EQ(pitches(ch1), (std::vector<int>{32, 34}));
  ch1.transpose = -12;
  EXPECT_EQ(pitches(ch1), (std::vector<int>{20, 22}));
  ImportOptions no_track;
  no_track.track = 3;
  EXPECT_FALSE(Import(Bytes(f), Format::kMidi, no_track).ok());
}

TEST(Midi, BadFilesNameTheByte) {
  const std::string good = HandMidi(Raw("\x00\x90\x45\x64\x60\x45\x00"));
  struct Case {
    const char* what;
    std::string bytes;
    int64_t offset;
  };
  std::string long_chunk = good;
  long_chunk[21] = '\x7F';
  const Case cases[] = {
      {"no header", "MTrk", 0},
      {"cut header", good.substr(0, 10), 0},
      {"chunk past the end", long_chunk, 18},
      {"data without status", HandMidi(Raw("\x00\x45\x64")), 23},
      {"varlen of five bytes", HandMidi(Raw("\xFF\xFF\xFF\xFF\x7F\x90\x45\x64")), 22},
      {"meta past the end", HandMidi(Raw("\x00\xFF\x01\x7F")), 23},
      {"status F4", HandMidi(Raw("\x00\xF4")), 23},
      {"no notes", HandMidi(""), 0},
  };
  for (const Case& c : cases) {
    const Result<Imported> r = Import(Bytes(c.bytes), Format::kMidi);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().offset, c.offset) << c.what << ": " << r.error().Text();
  }
}

TEST(Midi, LongSourcesStopAtTheMelodyLimit) {
  std::string events;
  for (int i = 0; i < 9000; ++i) events += Raw("\x00\x90\x45\x64\x18\x45\x00");
  const Result<Imported> r = Import(Bytes(HandMidi(events)), Format::kMidi);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r.value().melody.notes.size(), 8192u);
  EXPECT_TRUE(r.value().report.truncated);
  EXPECT_EQ(r.value().report.notes_read, 9000);
}

TEST(Midi, LongNotesAreTiedWholeNotes) {
  // Whole notes tied by legato into their own pitch, and one key held for
  // days: wholes up to the melody limit, every one tied to the next.
  Melody m;
  m.tempo = 92;
  m.notes = {N(8, 1, 0, 40), N(8, 1, 0, 40), N(8, 0, 0, 40), N(3, 0, 0, 45)};
  ExpectSameNotes(m, MustImport(MustExport(m, Format::kMidi), Format::kMidi));

  const Result<Imported> r =
      Import(Bytes(HandMidi(Raw("\x00\x90\x45\x64\xFF\xFF\xFF\x7F\x45\x00"))), Format::kMidi);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_TRUE(r.value().report.truncated);
  const std::vector<NoteCell>& notes = r.value().melody.notes;
  ASSERT_EQ(notes.size(), 8192u);
  for (const NoteCell& n : notes) {
    EXPECT_EQ(n.attribute & 0x3F, 8 | 1 << 4);
    EXPECT_EQ(n.PitchCode(), notes.back().PitchCode());
  }
}

// ---------------------------------------------------------------- ringtones

TEST(Rtttl, ReadsLengthsDotsOctavesAndDefaults) {
  // b=120: a quarter is half a second. a5 is 880 Hz (code 44), c#6 1108.7
  // (code 48), h5 is b5 (code 46), p a pause.
  const Melody m =
      MustImport(Bytes("Test:d=8,o=5,b=120:a,4c#6,a.,p,8h5,16a,16a,4a.5"), Format::kRtttl);
  std::vector<int> pitches;
  for (const NoteCell& n : m.notes) pitches.push_back(n.PitchCode());
  EXPECT_EQ(pitches, (std::vector<int>{44, 48, 44, 0, 46, 44, 44, 44}));
  // Lengths in 32nds: 8th 4, quarter 8, dotted 8th 6, 16th 2, dotted quarter 12.
  std::vector<int> units;
  for (const NoteCell& n : m.notes) units.push_back(musicdrv::NoteUnits[n.DurationCode()]);
  EXPECT_EQ(units, (std::vector<int>{4, 8, 6, 4, 4, 2, 2, 12}));
}

TEST(Rtttl, PlainMelodiesComeBack) {
  Melody m;
  m.tempo = 120;
  for (int i = 0; i < 24; ++i) m.notes.push_back(N((i * 5) % 7, 0, 0, 26 + (i * 7) % 30));
  m.notes.insert(m.notes.begin() + 5, N(4, 0, 0, 0));
  const std::vector<uint8_t> text = MustExport(m, Format::kRtttl);
  // One steady beat cannot follow the tick each note adds to its 8d, so
  // tempo marks may come in where the melody would drift from the beat.
  Melody back = MustImport(text, Format::kRtttl);
  for (NoteCell& n : back.notes) n.pitch &= 0x3F;
  ExpectSameNotes(m, back);
}

TEST(Rtttl, BadRingtonesNameLineAndColumn) {
  struct Case {
    const char* text;
    int line, column;
  };
  const Case cases[] = {
      {"no colon at all", 1, 16},
      {"x:d=3,o=5,b=100:c", 1, 5},
      {"x:q=3:c", 1, 3},
      {"x:d=4\n,o=5,b=100\nc", 3, 2},
      {"x:d=4,o=5,b=100:\nc,\n  x", 3, 3},
      {"x:d=4,o=5,b=100:c,5d,e", 1, 19},
      {"x:d=4,o=5,b=100:c d", 1, 19},
  };
  for (const Case& c : cases) {
    const Result<Imported> r = Import(Bytes(c.text), Format::kRtttl);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().line, c.line) << c.text << ": " << r.error().Text();
    EXPECT_EQ(r.error().column, c.column) << c.text << ": " << r.error().Text();
  }
}

// ---------------------------------------------------------------- PLAY

TEST(Play, ReadsTheMusicMacroLanguage) {
  // O2 A is 440 Hz; > and < step octaves; N45 is O3 G# (A-flat); MS, ML
  // and MN set how much of each note sounds.
  const Melody m = MustImport(
      Bytes("10 PLAY \"T120 L8 O2 A B- >C# <A4. P8\"\n20 PLAY \"MS N45 ML O1 G+16 MN A\""),
      Format::kPlay);
  std::vector<int> pitches, units;
  for (const NoteCell& n : m.notes) {
    pitches.push_back(n.PitchCode());
    units.push_back(musicdrv::NoteUnits[n.DurationCode()]);
  }
  EXPECT_EQ(pitches, (std::vector<int>{32, 33, 36, 32, 0, 43, 19, 20}));
  EXPECT_EQ(units, (std::vector<int>{4, 4, 4, 12, 4, 4, 2, 4}));
  EXPECT_EQ(m.notes[6].Trait(), 1);  // ML: legato
  EXPECT_EQ(m.notes[0].Trait(), 0);  // MN: non-legato
}

TEST(Play, EveryTraitAndTempoMarkComesBack) {
  const Melody m = EveryKind();
  const std::vector<uint8_t> bas = MustExport(m, Format::kPlay);
  const Result<Imported> back = Import(bas, Format::kPlay);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  ExpectSameNotes(Plain(m), back.value().melody);
}

TEST(Play, BadProgramsNameLineAndColumn) {
  struct Case {
    std::string text;
    int line, column;
  };
  const Case cases[] = {
      {"10 PRINT \"hello\"", 1, 1},
      {"10 PLAY A$", 1, 9},
      {"10 PLAY \"T20\"", 1, 11},
      {"10 PLAY \"CDE\"\n20 PLAY \"O7\"", 2, 11},
      {"10 PLAY \"C D Q\"", 1, 14},
      {"10 PLAY \"P\"", 1, 11},
      {"10 PLAY \"XA$;\"", 1, 10},
      {"10 PLAY \"O0C-\"", 1, 12},
      // Every dot makes a note half as long again: without an end, forever.
      {"10 PLAY \"C" + std::string(1800, '.') + "\"", 1, 11},
  };
  for (const Case& c : cases) {
    const Result<Imported> r = Import(Bytes(c.text), Format::kPlay);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().line, c.line) << c.text << ": " << r.error().Text();
    EXPECT_EQ(r.error().column, c.column) << c.text << ": " << r.error().Text();
  }
}

// The first tempo is T's digits, whatever letter follows, and nothing past
// a string that ends the file is read.
TEST(Play, TheFirstTempoIsItsDigitsAlone) {
  const Melody spaced = MustImport(Bytes("10 PLAY \"T120 E-4 C\""), Format::kPlay);
  ExpectSameNotes(spaced, MustImport(Bytes("10 PLAY \"T120E-4C\""), Format::kPlay));
  const std::string open = "10 PLAY \"T120E-4C";
  const std::vector<uint8_t> exact(open.begin(), open.end());
  ExpectSameNotes(spaced, MustImport(exact, Format::kPlay));
}

// ---------------------------------------------------------------- sound formats

TEST(Sound, WavHoldsTheSpeakersSamples) {
  Melody m;
  m.tempo = 120;
  m.notes = {N(4, 0, 0, 32), N(2, 1, 2, 20)};
  const std::vector<uint8_t> wav = MustExport(m, Format::kWav);
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  const uint32_t data =
      wav[40] | wav[41] << 8 | wav[42] << 16 | static_cast<uint32_t>(wav[43]) << 24;
  EXPECT_EQ(data + 44, wav.size());
  // Two notes at tempo 120 (period 17): 65 + 33 ticks and a 50 ms tail,
  // after the moment the driver takes to measure the timer as it opens.
  const double seconds = (65 + 33) * 17 * 239 / 1193181.0 + 0.05;
  EXPECT_GT(data / 2 / 48000.0, seconds);
  EXPECT_LT(data / 2 / 48000.0, seconds + 0.15);
}

TEST(Sound, CHeaderTonesAddUpToTheMelody) {
  Melody m;
  m.tempo = 92;
  m.notes = {N(4, 0, 0, 32), N(4, 2, 0, 0), N(2, 1, 0, 44)};
  const std::vector<uint8_t> h = MustExport(m, Format::kCHeader);
  const std::string text(h.begin(), h.end());
  // 440 Hz for 56 ticks, silence through the rest and the staccato rest,
  // then 880 Hz as channel 2 makes it (1193181 / 1355 = 880.6) for the
  // legato eighth but its last tick.
  const double tick_ms = 22 * 239 / 1193.181;
  EXPECT_NE(text.find("440, 0, 881"), std::string::npos) << text;
  EXPECT_NE(text.find(std::to_string(std::lround(56 * tick_ms)) + ", "), std::string::npos);
  EXPECT_NE(text.find("tone("), std::string::npos);
}

}  // namespace
}  // namespace convert
