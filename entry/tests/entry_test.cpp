/*
 * Tests the hold-to-duration rule and the note queue on their own, then the keyboard piano in a
 * whole simulated editor. Scenario runs key scripts through the started editor and reads the
 * melody back from the image, so its tests cover the hook, the queue and the storing of notes
 * together. Where exact lengths matter, PressTime is set back between press and release. Port
 * traces show what the speaker and its timer receive. The wait after a release gives the main loop
 * time to store the note.
 */
#include "entry.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "editor_harness.h"
#include "graphics.h"
#include "program.h"
#include "sim.h"

namespace entry {
namespace {

// The two rules differ at the limits: a hold of exactly 32 gives a note code 3 but a rest code 2.
// Past 128 a rest is a whole one, however long the hold.
TEST(HoldToDuration, NotesGoStrictlyAboveTheirHoldRestsUpToAndIncluding) {
  struct Case {
    int pitch, e, code;
  } cases[] = {
      {25, 0, 0},   {25, 7, 0},   {25, 8, 1},   {25, 31, 2},  {25, 32, 3},  {25, 63, 4},
      {25, 64, 5},  {25, 127, 6}, {25, 128, 7}, {25, 223, 7}, {25, 224, 8}, {25, 255, 8},
      {25, 256, 8}, {25, 10, 1},  {0, 0, 2},    {0, 20, 2},   {0, 32, 2},   {0, 33, 4},
      {0, 40, 4},   {0, 64, 4},   {0, 65, 6},   {0, 128, 6},  {0, 129, 8},  {0, 5000, 8},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HoldToDuration(static_cast<uint8_t>(c.pitch), c.e), c.code)
        << "pitch " << c.pitch << " hold " << c.e;
}

TEST(NoteQueue, KeepsTheNewestWithinItsLimit) {
  NoteQueue q;
  // Pitches 0 to 34 go in; 5 to 34 stay.
  for (int i = 0; i < 35; ++i) QueueNote(q, {0, static_cast<uint8_t>(i)}, kReleaseLimit);
  EXPECT_EQ(q.count, 30);
  EXPECT_EQ(TakeOldestNote(q).pitch, 5);
  // 29 notes wait, 6 to 34. The cut limit leaves the 20 newest: 16 to 34 and the new 99.
  QueueNote(q, {0, 99}, kCutLimit);
  EXPECT_EQ(q.count, 20);
  EXPECT_EQ(TakeOldestNote(q).pitch, 16);
  EXPECT_EQ(q.entries[q.count - 1].pitch, 99);
}

// The editor after start-up, driven pass by pass under a key script.
struct Scenario : editor_harness::Editor {
  // The notes of the melody as (duration, trait, pitch) triples.
  std::vector<std::tuple<int, int, int>> Notes() const {
    std::vector<std::tuple<int, int, int>> out;
    for (int i = 1; i <= p.editor.NoteCount; ++i) {
      const model::NoteCell n{p.image->Attribute(i), p.image->Pitch(i)};
      out.emplace_back(n.DurationCode(), n.Trait(), n.pitch);
    }
    return out;
  }
};

// At tempo 92 one unit (1/256 of a whole note) is 22 fast ticks: 4.4 ms.
TEST(KeyboardPiano, AHoldBecomesItsDuration) {
  struct Case {
    int hold_ms;
    int code;
  } cases[] = {{10, 0}, {53, 1}, {100, 2}, {150, 3}, {302, 5}, {600, 7}, {1000, 8}};
  // At 4.4 ms a unit, 302 ms are about 68 units, past 64 and so code 5; 1000 ms are about 227,
  // still a single note.
  for (const auto& c : cases) {
    Scenario s;
    s.Run("hold E " + std::to_string(c.hold_ms) + "\nwait 50\n");
    ASSERT_EQ(s.p.editor.NoteCount, 1) << c.hold_ms << " ms";
    EXPECT_EQ(std::get<0>(s.Notes()[0]), c.code) << c.hold_ms << " ms";
    EXPECT_EQ(std::get<2>(s.Notes()[0]), 25) << "E is до of the first octave";
  }
}

// The divisor timer 2 gets for a held key is the timer clock over the
// note's frequency: the pitch codes sound two semitones above their names.
TEST(KeyboardPiano, AHeldKeySoundsItsFrequency) {
  struct Case {
    const char* octave_keys;
    const char* key;
    int hz;
  } cases[] = {
      {"", "E", 293}, {"", "U", 440},         {"", "P", 587},
      {"", "7", 415}, {"tap Z Z\n", "E", 73}, {"tap X X\n", "I", 1975},
  };
  for (const auto& c : cases) {
    Scenario s;
    std::vector<uint8_t> channel2;
    s.m.set_port_trace([&](uint64_t, uint16_t port, uint8_t value) {
      if (port == platform::port::kPit2) channel2.push_back(value);
    });
    s.Run(std::string(c.octave_keys) + "wait 30\npress " + c.key + "\nwait 30\n");
    s.m.set_port_trace(nullptr);
    ASSERT_GE(channel2.size(), 2u) << c.key;
    // The key is still down, so the last two bytes are its divisor, low byte first: 440 Hz gives
    // 2711, sent as 151 and 10.
    const int divisor = channel2[channel2.size() - 2] | channel2.back() << 8;
    EXPECT_EQ(divisor, 1193181 / c.hz) << c.octave_keys << c.key;
  }
}

TEST(KeyboardPiano, HoldsPastAWholeNoteGiveWholeNotesFirst) {
  // Exact holds by the driver's own count: press, let that many ticks pass, release.
  for (auto [units, expect] :
       {std::pair{256, std::vector<int>{8}}, {257, {8, 0}}, {300, {8, 3}}, {600, {8, 8, 5}}}) {
    Scenario s;
    s.Run("press E\nwait 1\n");
    // Moving the press back sets the hold exactly. 600 units are 256 + 256 + 88, codes 8, 8 and 5;
    // 256 leave nothing over and stay one note.
    s.p.entry.PressTime = s.p.driver.state.TimeCount - static_cast<uint32_t>(units);
    s.Run("release E\nwait 30\n");
    std::vector<int> codes;
    for (auto [d, t, pitch] : s.Notes()) codes.push_back(d);
    EXPECT_EQ(codes, expect) << units << " units";
  }
}

TEST(KeyboardPiano, InReplaceModeALongHoldReplacesTheCursorNoteAndKeepsEveryPart) {
  Scenario s;
  s.Build({{4, 30}, {4, 31}});
  s.Run("tap Home Ins\nwait 30\n");
  ASSERT_FALSE(s.p.editor.InsertMode);
  ASSERT_EQ(s.p.editor.Cursor, 1);
  s.Run("press E\nwait 1\n");
  s.p.entry.PressTime = s.p.driver.state.TimeCount - 600;
  s.Run("release E\nwait 30\n");
  using N = std::tuple<int, int, int>;
  // The first part replaces the note of pitch 30; the later parts are queued as continuing it and
  // go in after it, so pitch 31 survives.
  EXPECT_EQ(s.Notes(), (std::vector<N>{{8, 0, 25}, {8, 0, 25}, {5, 0, 25}, {4, 0, 31}}));
  EXPECT_EQ(s.p.editor.Cursor, 3) << "on the last part, as insert mode leaves it";
  EXPECT_TRUE(s.p.editor.Modified);
}

TEST(KeyboardPiano, ASecondKeyCutsTheFirstAsLegato) {
  for (const char* modifier : {"", "press LCtrl\n", "press LAlt\n", "press LShift\n"}) {
    Scenario s;
    s.p.editor.CurrentTrait = 3;
    // The press of R queues the note of E with trait 1, without looking at the modifiers. By the
    // time E is released no key counts as held, so that release queues nothing.
    s.Run(std::string(modifier) + "press E\nwait 100\npress R\nwait 100\nrelease R\n" +
          "release E\nwait 30\n");
    ASSERT_EQ(s.p.editor.NoteCount, 2) << modifier;
    EXPECT_EQ(std::get<1>(s.Notes()[0]), 1)
        << "the cut note is legato whatever is held: " << modifier;
    EXPECT_EQ(std::get<2>(s.Notes()[0]), 25);
    EXPECT_EQ(std::get<2>(s.Notes()[1]), 27) << "R is ре";
  }
}

TEST(KeyboardPiano, TheModifierHeldAtTheReleaseGivesTheTrait) {
  struct Case {
    const char* before;
    int trait;
  } cases[] = {{"press LCtrl\n", 2}, {"press LAlt\n", 1}, {"press LShift\n", 0}, {"", 3}};
  for (const auto& c : cases) {
    Scenario s;
    s.p.editor.CurrentTrait = 3;
    // The modifier goes down 80 ms into the note and still counts, because Release reads
    // EffectiveTrait at the end of the hold.
    s.Run("press E\nwait 80\n" + std::string(c.before) + "wait 20\nrelease E\nwait 30\n");
    ASSERT_EQ(s.p.editor.NoteCount, 1) << c.before;
    EXPECT_EQ(std::get<1>(s.Notes()[0]), c.trait) << c.before;
  }
}

TEST(KeyboardPiano, KeysOutOfRangeDoNothing) {
  struct Case {
    int octave;
    const char* keys;
  } cases[] = {{1, "Tab 1 Q 2 W"}, {5, "Equals RBracket Enter"}};
  // In octave 1, Tab to W are pitches -4 to 0; in octave 5 the three keys are 64 to 66. Both lie
  // outside 1 to 63, and Press returns before it records the key, so the release queues nothing
  // either.
  for (const auto& c : cases) {
    Scenario s;
    s.p.editor.InputOctave = static_cast<uint8_t>(c.octave);
    s.Run(std::string("tap ") + c.keys + "\nwait 30\n");
    EXPECT_EQ(s.p.editor.NoteCount, 0) << c.keys;
    EXPECT_EQ(s.p.editor.InputOctave, c.octave) << c.keys;
  }
  Scenario s;
  s.Run("tap Enter\nwait 30\n");
  ASSERT_EQ(s.p.editor.NoteCount, 1);
  EXPECT_EQ(std::get<2>(s.Notes()[0]), 42) << "in octave 3 Enter is pitch 42";
}

TEST(KeyboardPiano, AutoRepeatNeitherRestartsTheNoteNorReachesTheDispatcher) {
  Scenario s;
  // X and Z also type letters that would move the octave; a held piano key
  // types too. Held for 2 s, E repeats 15 times.
  s.Run("hold E 2000\nwait 50\n");
  // 2000 ms are about 454 units: 256 for the whole note and some 198 left over.
  ASSERT_EQ(s.p.editor.NoteCount, 2) << "a whole note and the rest of the hold";
  EXPECT_EQ(std::get<0>(s.Notes()[0]), 8);
  EXPECT_EQ(s.m.BiosPeekKey(), -1) << "what the key typed was thrown away";
}

TEST(KeyboardPiano, KeysTypedWhileANoteIsHeldAreFlushed) {
  Scenario s;
  // X is no piano key, so the hook just passes it on; read as a command, it would raise the octave
  // to 4.
  s.Run("press E\nwait 50\ntap X\nwait 50\nrelease E\nwait 50\n");
  EXPECT_EQ(s.p.editor.InputOctave, 3) << "X went into the buffer and was flushed";
  EXPECT_EQ(s.p.editor.NoteCount, 1);
}

TEST(KeyboardPiano, SpaceEntersARest) {
  Scenario s;
  s.Run("tap Space\nwait 30\nhold Space 200\nwait 30\n");
  ASSERT_EQ(s.p.editor.NoteCount, 2);
  EXPECT_EQ(s.Notes()[0], std::make_tuple(2, 0, 0)) << "a short tap is an eighth rest";
  // 200 ms are about 45 units, more than 32, so the rest goes up to a quarter.
  EXPECT_EQ(std::get<0>(s.Notes()[1]), 4);
}

TEST(KeyboardPiano, OnlyWhileTheMainLoopRuns) {
  Scenario s;
  s.p.MainLoopActive = false;
  s.Run("tap E\npress LCtrl\ntap Up\nrelease LCtrl\nwait 30\n");
  EXPECT_EQ(s.p.entry.queue.count, 0);
  EXPECT_EQ(s.p.editor.NoteCount, 0);
  // Outside the main loop the hook passes keys on without playing or translating them, so the
  // buffer is read until empty to look for a stuffed code.
  keyboard::KeyboardUnit k;
  while (keyboard::KeyPressed(s.m, k)) EXPECT_NE(keyboard::ReadKey(s.m, k), 141);
}

TEST(KeyboardPiano, CtrlWithTheArrowsGivesTheirCodesOnEveryRepeat) {
  Scenario s;
  s.Run("tap E\nwait 30\n");
  ASSERT_EQ(s.p.editor.NoteCount, 1);
  // The press and the repeats at 500, 600 and 700 ms: four semitones up.
  s.Run("press LCtrl\nhold Up 750\nrelease LCtrl\nwait 30\n");
  EXPECT_EQ(std::get<2>(s.Notes()[0]), 25 + 4);
  s.Run("press RCtrl\ntap Down GrayMinus\nrelease RCtrl\nwait 30\n");
  // Ctrl+Down takes one semitone off the four. The slower mark sits in the top two bits of the
  // pitch byte, so the pitch is compared by its low six.
  EXPECT_EQ(std::get<2>(s.Notes()[0]) & 0x3F, 25 + 3);
  EXPECT_EQ(s.p.image->Pitch(1) >> 6, 3) << "Ctrl+Gray- marked it slower";
}

TEST(KeyboardPiano, AFullMelodyTakesNoMoreNotes) {
  Scenario s;
  s.p.editor.NoteCount = model::kMaxNotes;
  s.p.editor.Cursor = model::kMaxNotes;
  // The fill differs from 25, the pitch of E, so a stray note would show in the comparison.
  for (int i = 1; i <= model::kMaxNotes; ++i) s.p.image->Pitch(i) = 30;
  const auto before = s.p.image->bytes;
  s.Run("tap E\nwait 30\n");
  EXPECT_EQ(s.p.editor.NoteCount, model::kMaxNotes);
  EXPECT_FALSE(s.p.editor.Modified);
  EXPECT_TRUE(s.p.image->bytes == before) << "nothing written past the image or into it";
  // Replacing still works on a full melody.
  s.p.editor.InsertMode = false;
  s.Run("tap E\nwait 30\n");
  EXPECT_EQ(s.p.image->Pitch(model::kMaxNotes), 25);
  EXPECT_TRUE(s.p.editor.Modified);
}

TEST(KeyboardPiano, TheKeySoundsAtTheInstantItIsPressed) {
  Scenario s;
  uint64_t sounded = 0;
  // The speaker is on when both low bits of port 0x61 are set; the first such moment is kept.
  s.m.set_port_trace([&](uint64_t clock, uint16_t port, uint8_t value) {
    if (port == 0x61 && (value & 3) == 3 && sounded == 0) sounded = clock;
  });
  const uint64_t start = s.m.Now();
  s.Run("wait 100\npress E\nwait 100\nrelease E\nwait 30\n");
  s.m.set_port_trace(nullptr);
  // The hook starts the tone inside the keyboard interrupt, so the sound does not wait for a main
  // loop pass.
  EXPECT_EQ(sounded, start + sim::MsToClocks(100)) << "no machine time between key and sound";
}

}  // namespace
}  // namespace entry
