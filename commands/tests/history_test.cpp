// Undo and redo through the editor's keys: every command that changes the
// melody, taken back and done again, with its block, cursor and screen.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor_harness.h"
#include "program.h"
#include "score.h"
#include "undo.h"

namespace commands {
namespace {

// Both scripts release their modifier keys before waiting, so they can be joined to other scripts
// or run twice in a row without a held Alt changing the next key.
constexpr const char* kUndo = "press LAlt\ntap Backspace\nrelease LAlt\nwait 50\n";
constexpr const char* kRedo =
    "press LAlt\npress LShift\ntap Backspace\nrelease LShift\nrelease LAlt\nwait 50\n";

// Everything an undo must give back.
struct State {
  // Only the counted notes are kept, so bytes behind the melody's end may differ. The top note has
  // no field of its own; a wrong window shows up through the screen.
  std::vector<uint8_t> notes;
  uint8_t tempo;
  int16_t cursor, begin, end;
  bool shown;
  std::array<std::vector<uint8_t>, 4> screen;
  bool operator==(const State&) const = default;
};

// A temporary directory is asked for because some cases load or save files. The 30 notes have
// durations 4 to 6 and pitches 20 to 49. Build leaves the cursor on note 30 and Home takes it to
// 19, the first note of its line, where the cases start.
struct Editor : editor_harness::Editor {
  Editor() : editor_harness::Editor({.temp_dir = true}) {
    std::vector<model::NoteCell> notes;
    for (uint8_t i = 0; i < 30; ++i)
      notes.push_back({static_cast<uint8_t>(4 + (i % 3)), static_cast<uint8_t>(20 + i)});
    Build(notes);
    // A melody as if just loaded: the history starts here, nothing unsaved.
    Run("tap Home\nwait 50\n");
    p.editor.Modified = false;
    // Must come after Build and Home: the history then starts from this melody and cursor, and no
    // undo can reach back into the building of it. MarkClean follows to make this the state that
    // counts as saved.
    undo::Reset(p.history, p.editor, *p.image);
    undo::MarkClean(p.history);
  }
  State Now() {
    State s;
    const model::EditorState& e = p.editor;
    // Notes are numbered from 1 and take two bytes each, so an empty melody gives an empty vector.
    s.notes.assign(p.image->NoteBytes(1), p.image->NoteBytes(1) + 2 * e.NoteCount);
    s.tempo = e.InitialTempo;
    s.cursor = e.Cursor, s.begin = e.BlockBegin, s.end = e.BlockEnd, s.shown = e.BlockShown;
    // 28000 bytes are 350 rows of 80, in each plane.
    for (int plane = 0; plane < 4; ++plane)
      s.screen[plane].assign(m.video().planes[plane].begin(),
                             m.video().planes[plane].begin() + 28000);
    return s;
  }
};

// Names the parts that differ, for the failure message; a vector of screen bytes printed in full
// would be of no use.
std::string Describe(const State& a, const State& b) {
  std::string d;
  if (a.notes != b.notes) d += " notes";
  if (a.tempo != b.tempo) d += " tempo";
  if (a.cursor != b.cursor)
    d += " cursor " + std::to_string(a.cursor) + "/" + std::to_string(b.cursor);
  if (a.begin != b.begin || a.end != b.end || a.shown != b.shown) d += " block";
  if (a.screen != b.screen) d += " screen";
  return d.empty() ? "equal" : "differ in" + d;
}

TEST(UndoRedo, EveryChangeGoesBackAndComesAgain) {
  // One undo has to take back the whole change, however many notes it touched: the long hold, the
  // block commands and loading are single steps here. The setup's effects belong to the state
  // before, so undo must not remove them, for instance the block bounds set ahead of a copy.
  struct Case {
    const char* name;
    const char* setup;  // before the state undo must give back
    const char* change;
  } cases[] = {
      {"a note in insert mode", "tap Right Right\n", "hold E 200\n"},
      {"a note in replace mode", "tap Right Ins\n", "hold R 200\n"},
      {"a rest", "", "hold Space 300\n"},
      {"a hold of two whole notes", "tap End\n", "hold T 2300\n"},
      {"Backspace", "tap Right Right\n", "tap Backspace\n"},
      {"Del", "tap Right\n", "tap Del\n"},
      {"Ctrl+G", "tap Right\n", "press LCtrl\ntap G\nrelease LCtrl\n"},
      {"shorter and longer", "tap Right\n", "press LCtrl\ntap Left\nrelease LCtrl\n"},
      {"longer", "tap Right\n", "press LCtrl\ntap Right\nrelease LCtrl\n"},
      {"higher", "", "press LCtrl\ntap Up\nrelease LCtrl\n"},
      {"lower", "", "press LCtrl\ntap Down\nrelease LCtrl\n"},
      {"a tempo mark", "", "press LCtrl\ntap GrayPlus\nrelease LCtrl\n"},
      {"F6", "tap F5 F7\n", "tap F6\n"},
      {"the initial tempo", "", "tap GrayPlus\n"},
      {"block copy",
       "press LAlt\ntap F4\nrelease LAlt\ntap Right Right\npress LAlt\ntap F5\n"
       "release LAlt\ntap PgDn\n",
       "press LAlt\ntap F8\nrelease LAlt\n"},
      {"block delete",
       "tap Right\npress LAlt\ntap F4\nrelease LAlt\ntap Right Right\n"
       "press LAlt\ntap F5\nrelease LAlt\n",
       "press LAlt\ntap F10\nrelease LAlt\n"},
      {"block trait and timbre",
       "press LAlt\ntap F4\nrelease LAlt\ntap Right\npress LAlt\n"
       "tap F5\nrelease LAlt\ntap F5 F7\n",
       "press LAlt\ntap F6\nrelease LAlt\n"},
      {"clearing", "tap E\nwait 50\n", "press LCtrl\ntap F3\nrelease LCtrl\nwait 50\ntap N\n"},
      {"loading", "", "tap F3\nwait 50\ntype other\ntap Enter\n"},
      {"reading a block", "tap Right\n",
       "press LAlt\ntap F3\nrelease LAlt\nwait 50\ntype other\ntap Enter\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    // The length is given explicitly because the data contains zero bytes, at which a plain C
    // string would end.
    std::ofstream(ed.dir / "OTHER.MUS", std::ios::binary)
        << std::string("\x1dMade by Sonatrix. Version 3.0\0\0\x02\0\x78\x04\x10\x06\x11", 39);
    ed.Run(std::string(c.setup) + "wait 50\n");
    const State before = ed.Now();
    ed.Run(std::string(c.change) + "wait 100\n");
    const State after = ed.Now();
    // Without this a key that did nothing would pass, as undo and redo would then compare equal
    // states. The tempo counts too, since one case changes nothing else.
    ASSERT_NE(before.notes == after.notes && before.tempo == after.tempo, true)
        << "the command changed nothing";
    ed.Run(kUndo);
    EXPECT_TRUE(ed.Now() == before) << "undo: " << Describe(ed.Now(), before);
    ed.Run(kRedo);
    EXPECT_TRUE(ed.Now() == after) << "redo: " << Describe(ed.Now(), after);
  }
}

// E and R bring 30 notes to 32, one undo leaves 31, and T makes 32 again. A redo now must add
// nothing, and the last pitch, 29, shows that T and not R is there. Two undos remove T and E, so
// dropping the redo step left the older history whole.
TEST(UndoRedo, CtrlZUndoesAndANewChangeDropsTheRedoSteps) {
  Editor ed;
  ed.Run("tap End\nhold E 200\nwait 50\nhold R 200\nwait 50\n");
  ASSERT_EQ(ed.p.editor.NoteCount, 32);
  ed.Run("press LCtrl\ntap Z\nrelease LCtrl\nwait 50\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 31);
  ed.Run("hold T 200\nwait 50\n");
  ed.Run(kRedo);
  EXPECT_EQ(ed.p.editor.NoteCount, 32) << "nothing left to redo";
  EXPECT_EQ(ed.p.image->Pitch(32), 29) << "T is фа";
  ed.Run(kUndo);
  ed.Run(kUndo);
  EXPECT_EQ(ed.p.editor.NoteCount, 30);
}

// The quit question comes exactly when the melody differs from what was
// last saved or loaded, through any mix of changes, undos and redos.
TEST(UndoRedo, QuitAsksExactlyWhenSomethingWouldBeLost) {
  // What counts is the distance from the saved state, not whether anything was undone. After
  // saving with the extra note, undo moves away from the file and quitting asks; redo returns to
  // it and quitting does not. In the last row undo brings back the melody as it was before the
  // clearing, still with its unsaved Backspace.
  struct Case {
    const char* keys;
    bool asks;
  } cases[] = {
      {"", false},
      {"hold E 200\n", true},
      {"hold E 200\nwait 50\n%U", false},
      {"hold E 200\nwait 50\n%U%R", true},
      {"hold E 200\nwait 50\ntap F2\nwait 50\ntype saved\ntap Enter\nwait 50\n", false},
      {"hold E 200\nwait 50\ntap F2\nwait 50\ntype saved\ntap Enter\nwait 50\n%U", true},
      {"hold E 200\nwait 50\ntap F2\nwait 50\ntype saved\ntap Enter\nwait 50\n%U%R", false},
      {"tap GrayPlus\nwait 50\ntap GrayMinus\nwait 50\n%U%U", false},
      {"press LCtrl\ntap F3\nrelease LCtrl\nwait 50\n%U", false},
      {"tap Backspace\nwait 50\npress LCtrl\ntap F3\nrelease LCtrl\nwait 50\ntap N\nwait "
       "50\n%U",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Editor ed;
    std::string keys = c.keys;
    // Each marker is replaced until none is left; this ends because the inserted scripts contain
    // no marker themselves.
    for (std::size_t at; (at = keys.find("%U")) != std::string::npos;) keys.replace(at, 2, kUndo);
    for (std::size_t at; (at = keys.find("%R")) != std::string::npos;) keys.replace(at, 2, kRedo);
    ed.Run(keys + "wait 50\n");
    // A question keeps the editor running; Esc in it goes back.
    const bool quit = ed.Run("tap F10\nwait 50\ntap Esc\nwait 50\n");
    // Run reports whether the editor ended, so still running after F10 and Esc means that the
    // question came up.
    EXPECT_EQ(!quit, c.asks);
  }
}

}  // namespace
}  // namespace commands
