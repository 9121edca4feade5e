/*
 * Drives the editor one pass at a time and checks the state each pass leaves. Most tests put a key
 * into the BIOS ring or set state directly, call RunPass, and then read the program record, the
 * BIOS data area or the melody image. The tests of ending the program build their own machine
 * instead, so that they can note the interrupt vectors before StartUp changes them and compare
 * them after RunProgram returns.
 */
#include "shell.h"

#include <gtest/gtest.h>

#include "editor_harness.h"
#include "program.h"

namespace shell {
namespace {

using platform::Machine;

struct Editor : editor_harness::Editor {
  // Puts keys into the BIOS ring as if typed, then runs passes until read.
  void Key(uint8_t ch, uint8_t scan = 0) {
    ASSERT_TRUE(m.BiosStoreKey(ch, scan));
    // One pass dispatches at most one key, and a pass that stores a queued note returns before it
    // reads any.
    for (int i = 0; i < 3; ++i) RunPass(p);
  }
  // A zero character makes Dispatch read again, and that second read yields the code.
  void Extended(uint8_t code) { Key(0, code); }
};

TEST(StartUp, LeavesTheStartValues) {
  Editor ed;
  const model::EditorState& e = ed.p.editor;
  EXPECT_EQ(e.NoteCount, 0);
  EXPECT_EQ(e.Cursor, 0);
  EXPECT_EQ(e.TopNote, 1);
  EXPECT_EQ(e.BlockBegin, 0);
  EXPECT_EQ(e.BlockEnd, 0);
  EXPECT_FALSE(e.BlockShown);
  EXPECT_FALSE(e.Modified);
  EXPECT_TRUE(e.InsertMode);
  EXPECT_EQ(e.CurrentTrait, 0);
  EXPECT_EQ(e.CurrentTimbre, 0);
  EXPECT_EQ(e.InputOctave, 3);
  EXPECT_EQ(e.InitialTempo, 92) << "90 normalised through the tempo table";
  ASSERT_NE(ed.p.image, nullptr);
  EXPECT_TRUE(model::SignatureMatches(ed.p.image->bytes.data()));
  EXPECT_EQ(ed.p.image->bytes[34], 92);
  EXPECT_EQ(ed.p.band_buffer.size(), 640u);
  EXPECT_TRUE(ed.p.MainLoopActive);
}

TEST(OctaveKeys, StayWithinOneToFive) {
  Editor ed;
  const struct {
    uint8_t key;
    int expect;
  } steps[] = {{'x', 4}, {'X', 5}, {'x', 5}, {'z', 4}, {'Z', 3}, {'z', 2}, {'z', 1}, {'Z', 1}};
  // The start octave is 3, so the third step asks for 6 and is clamped to 5, and the last asks for
  // 0 and is clamped to 1.
  for (const auto& s : steps) {
    ed.Key(s.key);
    EXPECT_EQ(ed.p.editor.InputOctave, s.expect) << "after " << s.key;
  }
  EXPECT_FALSE(ed.p.editor.Modified);
}

TEST(TempoKeys, StepTheInitialTempoAndMarkTheMelodyChanged) {
  Editor ed;
  ed.Key('+', 0x4E);
  EXPECT_EQ(ed.p.editor.InitialTempo, 96);
  EXPECT_TRUE(ed.p.editor.Modified);
  EXPECT_EQ(ed.p.image->bytes[34], 96);
  EXPECT_EQ(ed.p.driver.state.TickPeriod, 21) << "holds are timed at the new tempo";
  ed.Key('-', 0x4A);
  ed.Key('-', 0x0C);  // any key giving '-'
  // Two steps down from 96 pass through 92; Dispatch looks only at the character, so the differing
  // scan codes do not matter.
  EXPECT_EQ(ed.p.editor.InitialTempo, 88);

  ed.p.editor.InitialTempo = 253;
  ed.p.editor.Modified = false;
  ed.Key('+', 0x4E);
  EXPECT_EQ(ed.p.editor.InitialTempo, 253);
  EXPECT_TRUE(ed.p.editor.Modified) << "even at the end of the table";
}

TEST(MainLoop, TheHeldModifierGivesTheEffectiveTrait) {
  Editor ed;
  ed.p.editor.CurrentTrait = 3;
  const struct {
    uint8_t b17, b18;
    int trait;
  } cases[] = {
      {0x00, 0x00, 3}, {0x04, 0x00, 2}, {0x00, 0x01, 2}, {0x08, 0x00, 1},
      {0x01, 0x00, 0}, {0x0C, 0x00, 2}, {0x09, 0x00, 1}, {0x02, 0x00, 0},
  };
  // Ctrl is tested before Alt and Alt before Shift, so 0x0C (both Ctrl and Alt) gives 2 and 0x09
  // (Alt with Shift) gives 1. With none held, CurrentTrait shows through.
  for (const auto& c : cases) {
    ed.m.bda()[0x17] = c.b17;
    ed.m.bda()[0x18] = c.b18;
    RunPass(ed.p);
    EXPECT_EQ(ed.p.editor.EffectiveTrait, c.trait) << int(c.b17) << "/" << int(c.b18);
  }
}

TEST(MainLoop, KeysWaitWhileANoteIsHeld) {
  Editor ed;
  ed.p.PianoKeyHeld = true;
  ed.Key('x');
  // The key stays in the ring through all three passes; it is dispatched only once both held flags
  // are clear.
  EXPECT_EQ(ed.p.editor.InputOctave, 3);
  ed.p.PianoKeyHeld = false;
  ed.p.MouseNoteHeld = true;
  RunPass(ed.p);
  EXPECT_EQ(ed.p.editor.InputOctave, 3);
  ed.p.MouseNoteHeld = false;
  RunPass(ed.p);
  EXPECT_EQ(ed.p.editor.InputOctave, 4);
}

TEST(MainLoop, CommandsNotInTheTableAreReadAndIgnored) {
  Editor ed;
  for (uint8_t code : {58, 69, 99, 150, 200}) ed.Extended(code);
  // Backspace does reach a command, but the empty melody gives it nothing to delete.
  ed.Key(8, 0x0E);
  ed.Key('q', 0x10);
  EXPECT_EQ(ed.m.BiosPeekKey(), -1);
  EXPECT_EQ(ed.p.editor.InputOctave, 3);
  EXPECT_FALSE(ed.p.editor.Modified);
}

TEST(Quit, EndsWithCodeZeroAndGivesTheMachineBack) {
  Machine m;
  const platform::Vector break_before = m.GetVector(platform::vec::kCtrlBreak);
  const platform::Vector keyboard_before = m.GetVector(platform::vec::kKeyboard);
  const platform::Vector timer_before = m.GetVector(platform::vec::kTimer);
  // Declared outside the RunProgram call because the exit hooks registered by StartUp still refer
  // to it.
  Program p(m);
  const int code = platform::RunProgram(m, [&] {
    StartUp(p);
    EXPECT_EQ(m.pit(0).reload, 239u) << "the music driver runs the timer";
    EXPECT_NE(m.GetVector(platform::vec::kCtrlBreak), break_before);
    // Ctrl+Break reaches its vector; the editor's handler ignores it.
    m.CallHandler(m.GetVector(platform::vec::kCtrlBreak));
    m.BiosStoreKey(0, 0x44);  // F10
    // Only EndProgram, reached through QuitEditor, leaves this loop.
    for (;;) RunPass(p);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(m.GetVector(platform::vec::kCtrlBreak), break_before);
  EXPECT_EQ(m.GetVector(platform::vec::kKeyboard), keyboard_before);
  EXPECT_EQ(m.GetVector(platform::vec::kTimer), timer_before);
  EXPECT_EQ(m.pit(0).reload, 65536u);
}

TEST(Quit, AnyOtherWayOutStillGivesTheBreakVectorBack) {
  Machine m;
  const platform::Vector before = m.GetVector(platform::vec::kCtrlBreak);
  Program p(m);
  const int code = platform::RunProgram(m, [&] {
    StartUp(p);
    // QuitEditor never runs here, so the exit hook has to restore the vector, which it does only
    // while the editor's own handler is still installed.
    throw std::runtime_error("a failure after start-up");
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(m.GetVector(platform::vec::kCtrlBreak), before);
  EXPECT_EQ(m.pit(0).reload, 65536u) << "the timer is given back too";
}

}  // namespace
}  // namespace shell
