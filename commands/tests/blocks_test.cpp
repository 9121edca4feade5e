/*
 * Calls the block commands directly, with no key handling, on a small melody built note by note.
 * Tests set the bounds, the shown flag and the cursor in the editor state, run a command, then
 * read back notes, bounds and cursor. Since an entered note gets its own number as pitch, the list
 * of pitches tells which notes went where. One test also compares the screen after a deletion with
 * a full redraw of the same view.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "commands.h"
#include "editor_harness.h"
#include "program.h"
#include "score.h"

namespace commands {
namespace {

// Adds a melody to the shared harness: note i has pitch i and attribute 4. Pitches {1, 4, 5, 2,
// ...} thus read as notes 4 and 5 placed after note 1.
struct Editor : editor_harness::Editor {
  explicit Editor(int notes) {
    for (int i = 1; i <= notes; ++i) score::StoreNote(p, {4, static_cast<uint8_t>(i)});
    // Entering notes moves unset bounds along; start from no block at all.
    p.editor.BlockBegin = p.editor.BlockEnd = 0;
    p.editor.BlockShown = false;
  }
  void To(int n) { p.editor.Cursor = static_cast<int16_t>(n); }
  std::vector<int> Pitches() {
    std::vector<int> out;
    for (int i = 1; i <= p.editor.NoteCount; ++i) out.push_back(p.image->Pitch(i));
    return out;
  }
  std::tuple<int, int, bool> Block() {
    return {p.editor.BlockBegin, p.editor.BlockEnd, p.editor.BlockShown};
  }
};

TEST(Block, BoundsFollowTheStateTable) {
  struct Step {
    char command;  // b begin, e end, h hide/show
    int cursor;
    std::tuple<int, int, bool> after;
  };
  // The bounds may be set in either order, but the block shows only when both are set and begin is
  // not past end. In the fourth run 2..4 is shown, then begin moves to 5: the block hides and
  // keeps the bounds 5 and 4.
  const std::vector<std::vector<Step>> runs = {
      {{'b', 3, {3, 0, false}}, {'e', 5, {3, 5, true}}},
      {{'b', 3, {3, 0, false}}, {'e', 2, {3, 2, false}}},
      {{'e', 6, {0, 6, false}}, {'b', 2, {2, 6, true}}},
      {{'b', 2, {2, 0, false}}, {'e', 4, {2, 4, true}}, {'b', 5, {5, 4, false}}},
      {{'b', 2, {2, 0, false}}, {'e', 4, {2, 4, true}}, {'e', 1, {2, 1, false}}},
      {{'b', 2, {2, 0, false}}, {'e', 4, {2, 4, true}}, {'b', 3, {3, 4, true}}},
      {{'b', 2, {2, 0, false}}, {'h', 2, {2, 0, false}}},
      {{'b', 2, {2, 0, false}},
       {'e', 4, {2, 4, true}},
       {'h', 4, {2, 4, false}},
       {'h', 4, {2, 4, true}}},
  };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    Editor ed(8);
    for (const Step& s : runs[r]) {
      ed.To(s.cursor);
      if (s.command == 'b') BlockBegin(ed.p);
      if (s.command == 'e') BlockEnd(ed.p);
      if (s.command == 'h') BlockHideShow(ed.p);
      EXPECT_EQ(ed.Block(), s.after) << "run " << r << " " << s.command << " at " << s.cursor;
    }
  }
}

TEST(Block, CopyPutsTheBlockAfterTheCursorWhereverItLies) {
  // In the second row block 2..4 goes in after note 3, between its own notes, and must still come
  // out as 2, 3, 4. The new bounds are 3 + 1 = 4 and 3 + 4 - 2 + 1 = 6.
  struct Case {
    int begin, end, cursor;
    std::vector<int> pitches;
  } cases[] = {
      {2, 3, 5, {1, 2, 3, 4, 5, 2, 3, 6}},     // block before the cursor
      {2, 4, 3, {1, 2, 3, 2, 3, 4, 4, 5, 6}},  // the cursor inside
      {4, 5, 1, {1, 4, 5, 2, 3, 4, 5, 6}},     // after it: its own notes, unchanged
  };
  for (const auto& c : cases) {
    Editor ed(6);
    ed.e().BlockBegin = static_cast<int16_t>(c.begin);
    ed.e().BlockEnd = static_cast<int16_t>(c.end);
    ed.e().BlockShown = true;
    ed.e().Modified = false;
    ed.To(c.cursor);
    BlockCopy(ed.p);
    EXPECT_EQ(ed.Pitches(), c.pitches) << c.begin << ".." << c.end << " at " << c.cursor;
    EXPECT_EQ(ed.Block(), std::make_tuple(c.cursor + 1, c.cursor + c.end - c.begin + 1, true))
        << "the copy is the new block";
    EXPECT_EQ(ed.e().Cursor, c.cursor) << "the cursor stays on the note before the copy";
    EXPECT_TRUE(ed.e().Modified);
  }
}

TEST(Block, CopyKeepsAtMost8192Notes) {
  Editor ed(0);
  // Writing straight into the image leaves NoteCount alone, so it is set by hand. One place stays
  // free for a block of three, and the count must stop at kMaxNotes instead of going two above it.
  for (int i = 1; i <= model::kMaxNotes - 1; ++i) ed.p.image->Pitch(i) = 9;
  ed.e().NoteCount = model::kMaxNotes - 1;
  ed.e().BlockBegin = 1;
  ed.e().BlockEnd = 3;
  ed.e().BlockShown = true;
  ed.To(model::kMaxNotes - 2);
  BlockCopy(ed.p);
  EXPECT_EQ(ed.e().NoteCount, model::kMaxNotes);
}

TEST(Block, DeletePutsTheCursorOnWhatFollows) {
  // The cursor lands where the block began, unless the melody now ends before that: deleting 6..8
  // of 8 leaves 5 notes, so it goes to 5.
  struct Case {
    int begin, end, cursor, count_after, cursor_after;
  } cases[] = {
      {3, 5, 4, 5, 3},  // inside: on the note that followed
      {6, 8, 7, 5, 5},  // the block ended the melody: on the last note
      {2, 3, 7, 6, 5},  // after it: moves back by the block's length
      {1, 8, 4, 0, 0},  // the whole melody
  };
  for (const auto& c : cases) {
    Editor ed(8);
    ed.e().BlockBegin = static_cast<int16_t>(c.begin);
    ed.e().BlockEnd = static_cast<int16_t>(c.end);
    ed.e().BlockShown = true;
    ed.To(c.cursor);
    BlockDelete(ed.p);
    EXPECT_EQ(ed.e().NoteCount, c.count_after) << c.begin << ".." << c.end;
    EXPECT_EQ(ed.e().Cursor, c.cursor_after) << c.begin << ".." << c.end;
    EXPECT_EQ(ed.Block(), std::make_tuple(0, 0, false));
  }
}

TEST(Block, DeleteLeavesTheScreenShowingTheMelody) {
  struct Case {
    int begin, end, top, cursor;
  } cases[] = {
      {10, 20, 55, 70},  // wholly before the window, the cursor stays in view
      {10, 20, 55, 64},  // before the window, the new cursor needs a line up
      {50, 60, 55, 80},  // across the window's first note
      {60, 70, 55, 65},  // holding the cursor
      {1, 10, 1, 5},     // at the very start
  };
  for (const auto& c : cases) {
    Editor ed(100);
    ed.e().TopNote = static_cast<int16_t>(c.top);
    ed.To(c.cursor);
    for (int n = c.top; n < c.top + 54; ++n) score::ShowNote(ed.p, n);
    ed.e().BlockBegin = static_cast<int16_t>(c.begin);
    ed.e().BlockEnd = static_cast<int16_t>(c.end);
    ed.e().BlockShown = true;
    BlockDelete(ed.p);
    // A copy, taken before each slot is drawn anew: if that changes a byte, the delete left
    // something stale. In the second row the cursor goes from 64 to 53, above top note 55, so the
    // window has to move as well.
    const auto shown = ed.m.video().planes;
    for (int n = ed.e().TopNote; n < ed.e().TopNote + 54; ++n) score::ShowNote(ed.p, n);
    EXPECT_TRUE(shown == ed.m.video().planes)
        << c.begin << ".." << c.end << " top " << c.top << " cursor " << c.cursor;
  }
}

TEST(Block, HiddenOrOutsideTheMelodyDoesNothingOutsideIt) {
  Editor ed(5);
  ed.e().BlockBegin = 2;
  ed.e().BlockEnd = 3;
  ed.e().Modified = false;
  ed.To(5);
  BlockCopy(ed.p);
  BlockDelete(ed.p);
  BlockTraitTimbre(ed.p);
  EXPECT_EQ(ed.e().NoteCount, 5) << "a hidden block takes no command";
  EXPECT_FALSE(ed.e().Modified);
  // Bounds an edit left behind: only notes 1..5 are touched.
  ed.e().BlockBegin = 0;
  ed.e().BlockEnd = 9;
  ed.e().BlockShown = true;
  ed.e().CurrentTimbre = 2;
  BlockTraitTimbre(ed.p);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(ed.p.image->Attribute(i) >> 6, 2) << i;
  EXPECT_EQ(ed.p.image->Attribute(6), 0) << "beyond the melody nothing is written";
  BlockDelete(ed.p);
  EXPECT_EQ(ed.e().NoteCount, 0);
}

TEST(Block, TraitAndTimbreComeFromTheChoiceNotTheHeldAlt) {
  Editor ed(4);
  ed.e().BlockBegin = 2;
  ed.e().BlockEnd = 3;
  ed.e().BlockShown = true;
  ed.e().CurrentTrait = 3;
  ed.e().EffectiveTrait = 1;  // as while Alt is held
  ed.e().CurrentTimbre = 1;
  ed.e().Modified = false;
  ed.To(4);
  BlockTraitTimbre(ed.p);
  // Duration 4 keeps the low four bits, trait 3 goes to bits 4 and 5, timbre 1 to bits 6 and 7: 4
  // + 48 + 64 = 116. Taking EffectiveTrait instead would give 84.
  EXPECT_EQ(ed.p.image->Attribute(2), 4 | 3 << 4 | 1 << 6);
  EXPECT_EQ(ed.p.image->Attribute(1), 4) << "outside the block";
  EXPECT_TRUE(ed.e().Modified);
  EXPECT_EQ(ed.e().Cursor, 4);
  ed.e().Modified = false;
  BlockTraitTimbre(ed.p);
  EXPECT_FALSE(ed.e().Modified) << "nothing changed the second time";
}

}  // namespace
}  // namespace commands
