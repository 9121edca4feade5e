/*
 * Drives playback through the whole editor: a test stores a few notes, sets the cursor and runs a
 * script of key presses and waits. Callbacks registered with At before Run sample the cursor or a
 * screen pixel while the script is running, and the expectations are checked afterwards. The
 * sample times rest on the 286 ms a quarter note lasts, so that they fall well inside a note.
 */
#include "playback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_harness.h"
#include "graphics.h"
#include "program.h"
#include "score.h"
#include "sim.h"
#include "ui.h"

namespace playback {
namespace {

struct Editor : editor_harness::Editor {
  explicit Editor(std::initializer_list<model::NoteCell> notes) {
    for (const auto& n : notes) score::StoreNote(p, n);
    model::LoadCursorNote(p.editor, *p.image);
  }
  // The background colour of note n's slot, if it is on screen.
  int SlotBackground(int n) {
    // Slots stand 18 to a line, 32 pixels apart from x 48, and the lines are 80 rows apart: i = 0
    // samples (49, 20), i = 18 samples (49, 100).
    const int i = n - p.editor.TopNote;
    const int x = 8 * (6 + 4 * (i % 18)) + 1;
    const int y = 80 * (i / 18 + 1) + 10 - 70;
    return graphics::PixelColour(m.video(), x, y);
  }
};

model::NoteCell Quarter(uint8_t pitch) {
  return {4, pitch};
}

// A quarter note at tempo 92 lasts 65 ticks of 22 fast ticks: 286 ms.
constexpr int kQuarterMs = 286;

TEST(Playback, TheCursorFollowsTheSoundingNoteAndComesBack) {
  Editor ed{Quarter(25), Quarter(29), Quarter(32)};
  ASSERT_EQ(ed.p.editor.Cursor, 3);
  ed.p.editor.Cursor = 1;
  // Setting Cursor draws nothing by itself, so the slot it left and the one it entered are both
  // redrawn.
  score::ShowNote(ed.p, 3);
  score::ShowNote(ed.p, 1);
  std::vector<int> cursor_at;
  std::vector<int> cursor_colour;
  // The notes begin about 0, 286 and 572 ms into the melody, so each sample lands inside one,
  // clear of the moment between Follow's two passes when the cursor colours are being moved.
  for (int ms : {100, 400, 700}) {
    ed.At(ms, [&] {
      cursor_at.push_back(ed.p.editor.Cursor);
      cursor_colour.push_back(ed.SlotBackground(ed.p.editor.Cursor));
    });
  }
  ed.Run("press LCtrl\ntap F9\nrelease LCtrl\nwait 1200\n");
  EXPECT_EQ(cursor_at, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(cursor_colour, (std::vector<int>{8, 8, 8})) << "the sounding note in cursor colours";
  EXPECT_EQ(ed.p.editor.Cursor, 1) << "a melody that ends gives the cursor back";
  EXPECT_EQ(ed.SlotBackground(3), 0) << "the last note played no longer looks like the cursor";
  EXPECT_EQ(ed.SlotBackground(1), 8);
  EXPECT_EQ(ed.p.ui.bar_kind, ui::kMainMenu);
  EXPECT_TRUE(ed.p.MainLoopActive);
}

TEST(Playback, AKeyStopsItOnTheNoteThatWasSounding) {
  Editor ed{Quarter(25), Quarter(29), Quarter(32)};
  ed.p.editor.Cursor = 1;
  std::vector<uint64_t> speaker_off;
  // Bits 0 and 1 of port 61h gate the speaker's timer channel and its output; a write with both
  // clear silences it.
  ed.m.set_port_trace([&](uint64_t clock, uint16_t port, uint8_t value) {
    if (port == 0x61 && (value & 3) == 0) speaker_off.push_back(clock);
  });
  const uint64_t start = ed.m.Now();
  ed.Run("tap F9\nwait " + std::to_string(kQuarterMs + 100) + "\ntap A\nwait 200\n");
  ed.m.set_port_trace(nullptr);
  // The key comes about 400 ms into the melody, inside note 2 (286 to 572 ms). Follow puts the
  // saved cursor back only when no key was pressed, so it stays here.
  EXPECT_EQ(ed.p.editor.Cursor, 2) << "the cut note";
  EXPECT_EQ(ed.p.editor.NoteCount, 3) << "the key started nothing";
  EXPECT_EQ(ed.m.BiosPeekKey(), -1);
  ASSERT_FALSE(speaker_off.empty());
  const uint64_t key_at = start + sim::MsToClocks(60 + kQuarterMs + 100);
  EXPECT_GE(speaker_off.back(), key_at);
  // Within the few polls that empty the keyboard buffer first: well under 1 ms.
  EXPECT_LE(speaker_off.back(), key_at + sim::MsToClocks(1)) << "the sound stops at once";
  // F9 goes on from there.
  ed.Run("tap F9\nwait 700\n");
  // Notes 2 and 3 take 572 of the 700 ms, so this run ends by itself and returns to its starting
  // note.
  EXPECT_EQ(ed.p.editor.Cursor, 2);
}

TEST(Playback, StepPlaysOneNoteAndMovesOn) {
  Editor ed{Quarter(25), Quarter(29)};
  ed.p.editor.Cursor = 1;
  ed.Run("tap F8\nwait 400\n");
  EXPECT_EQ(ed.p.editor.Cursor, 2);
  ed.Run("tap F8\nwait 400\n");
  EXPECT_EQ(ed.p.editor.Cursor, 2) << "on the last note the cursor stays";
  ed.p.editor.Cursor = 1;
  // The stopped note leaves the cursor on 1, and Step advances it whatever ended PlayRange.
  ed.Run("tap F8\nwait 100\ntap B\nwait 100\n");
  EXPECT_EQ(ed.p.editor.Cursor, 2) << "moves on also when a key stopped the note";
}

TEST(Playback, ARestMarksNoKey) {
  Editor ed{Quarter(25), model::NoteCell{4, 0}, Quarter(29)};
  ed.p.editor.Cursor = 1;
  std::vector<int> piano_c;  // the white key до of the first octave, at rest colour 11
  // 100 ms falls in the first note, 400 ms in the rest that follows it from 286 to 572 ms.
  for (int ms : {100, 400})
    ed.At(ms, [&] { piano_c.push_back(graphics::PixelColour(ed.m.video(), 241, 315)); });
  ed.Run("tap F9\nwait 1000\n");
  EXPECT_EQ(piano_c, (std::vector<int>{3, 11})) << "pressed while it sounds, at rest in the rest";
}

TEST(Playback, TheBlockPlaysOnlyWhileShownAndOnlyInsideTheMelody) {
  Editor ed{Quarter(25), Quarter(29), Quarter(32)};
  ed.p.editor.Cursor = 1;
  ed.p.editor.BlockBegin = 2;
  ed.p.editor.BlockEnd = 3;
  int during = -1;
  ed.At(100, [&] { during = ed.p.editor.Cursor; });
  ed.Run("press LAlt\ntap F9\nrelease LAlt\nwait 400\n");
  // Had the block played, the cursor would have been on its first note, 2.
  EXPECT_EQ(during, 1) << "a hidden block does not play";

  ed.p.editor.BlockShown = true;
  ed.p.editor.BlockBegin = 0;  // bounds an edit can leave behind
  ed.p.editor.BlockEnd = 40;
  std::vector<int> seen;
  // PlayRange cuts 0..40 to 1..3; the three notes last 858 ms, so the sample at 1000 sees the
  // cursor restored.
  for (int ms : {100, 400, 700, 1000}) ed.At(ms, [&] { seen.push_back(ed.p.editor.Cursor); });
  ed.Run("press LAlt\ntap F9\nrelease LAlt\nwait 1200\n");
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 1})) << "notes 1..3, then back";
}

TEST(Playback, CtrlHeldAtTheEndBringsTheCtrlMenuAndStaccato) {
  Editor ed{Quarter(25)};
  // Ctrl goes down during the note and is not released, so Follow finds it held when the melody is
  // over.
  ed.Run("tap F8\nwait 100\npress LCtrl\nwait 400\n");
  EXPECT_EQ(ed.p.ui.bar_kind, ui::kCtrlMenu);
  EXPECT_EQ(ed.p.editor.EffectiveTrait, 2);
}

}  // namespace
}  // namespace playback
