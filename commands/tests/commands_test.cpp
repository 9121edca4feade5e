/*
 * Drives the editing commands, mostly through simulated keys, and checks the melody, the editor
 * state and the picture afterwards. A typical test builds a melody, puts window and cursor where
 * the case wants them, sends a key and compares the outcome with a table row. The staff is judged
 * independently of the commands' own redraws: the expected one is drawn on a second machine and
 * the two screens are compared slot by slot. Some tests call the commands directly and watch the
 * video generation counter, to show that nothing was drawn at all.
 */
#include "commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor_harness.h"
#include "graphics.h"
#include "program.h"
#include "score.h"
#include "ui.h"

namespace commands {
namespace {

using editor_harness::Editor;

// Every note different enough that a slot in the wrong place shows.
model::NoteCell NoteFor(int i) {
  // Notes 5, 16, 27 and so on are rests; the others get a pitch from 1 to 63, so none turns into a
  // rest by accident. Rests take only the durations 2, 4, 6 and 8, notes take 0 to 8. Note 4 has
  // pitch 1 + 28 = 29 and duration 4; note 5 is a rest with duration 2 * (1 + 1) = 4.
  const int pitch = i % 11 == 5 ? 0 : 1 + (i * 7) % 63;
  const int duration = pitch == 0 ? 2 * (1 + i % 4) : i % 9;
  return model::MakeNote(static_cast<uint8_t>(duration), 0, 0, static_cast<uint8_t>(pitch));
}

std::vector<model::NoteCell> Tune(int count) {
  std::vector<model::NoteCell> notes;
  for (int i = 1; i <= count; ++i) notes.push_back(NoteFor(i));
  return notes;
}

// The view as it stands after the user got there: score lines from `top`,
// the cursor on `cursor`.
void Place(Editor& ed, int top, int cursor) {
  // TopNote and Cursor must be set before the slots are drawn, because the cursor's slot has its
  // own colours. Nothing here checks the numbers: callers pass a top that starts a line of 18 (1,
  // 19, 37, ...) and a cursor inside the window. The note line is drawn last, after the cursor
  // note has been loaded into the state.
  ed.e().TopNote = static_cast<int16_t>(top);
  ed.e().Cursor = static_cast<int16_t>(cursor);
  for (int m = top; m < top + score::kSlots; ++m) score::ShowNote(ed.p, m);
  model::LoadCursorNote(ed.e(), *ed.p.image);
  ui::ShowNoteLine(ed.p);
}

// "" when the 54 slots show exactly the melody from TopNote with the
// cursor where it is, else the first slot that does not.
std::string StaffDiffers(Editor& ed) {
  // The expected picture goes to a fresh machine in the same graphics mode, so nothing the editor
  // drew earlier can leak into it. Only the Colours, the editor state and the image are taken from
  // the tested editor.
  platform::Machine m;
  graphics::Driver d(m);
  graphics::GrSetMode(d, 1);
  const model::EditorState& e = ed.e();
  const model::Colours& c = ed.c();
  for (int i = 0; i < score::kSlots; ++i) {
    const int n = e.TopNote + i;
    const bool block = e.BlockShown && e.BlockBegin <= n && n <= e.BlockEnd;
    // The cursor's colours win over the block's, so a cursor inside a shown block still stands
    // out. A slot past NoteCount gets its background but no note, which is how leftovers behind a
    // shortened melody are caught.
    graphics::GrDrawSlot(d, static_cast<int8_t>(i),
                         n == e.Cursor ? c.CursorColours
                         : block       ? c.BlockColours
                                       : c.NormalColours);
    if (n <= e.NoteCount) graphics::GrDrawNote(d, ed.p.image->Pitch(n), ed.p.image->Attribute(n));
  }
  const auto& ideal = m.video().planes;
  const auto& actual = ed.m.video().planes;
  for (int i = 0; i < score::kSlots; ++i) {
    // A slot is 4 bytes wide and 77 rows high, 18 slots to a line, and a screen row takes 80
    // bytes. Slot 20 is the third on the second line: column 6 + 4 * 2 = 14, base 80 * 2 + 10 =
    // 170, so rows 94 to 170 are compared in all four planes.
    const int column = 6 + 4 * (i % 18), base = 80 * (i / 18 + 1) + 10;
    for (int row = base - 76; row <= base; ++row)
      for (int b = column; b < column + 4; ++b)
        for (int plane = 0; plane < 4; ++plane)
          if (ideal[plane][row * 80 + b] != actual[plane][row * 80 + b])
            return "slot " + std::to_string(i) + " (note " + std::to_string(e.TopNote + i) +
                   "), row " + std::to_string(row);
  }
  return "";
}

std::vector<int> AllBut(int count, int n) {
  std::vector<int> v;
  for (int i = 1; i <= count; ++i)
    if (i != n) v.push_back(i);
  return v;
}

std::string Number(int n) {
  char s[16];
  std::snprintf(s, sizeof s, "%04d", n);
  return s;
}

std::string NoteNumberShown(Editor& ed) {
  return ed.ReadLine(0, ui::kNoteLineRow, "НОТА:" + Number(ed.e().Cursor), "LLLLLV");
}

// ---------------------------------------------------------------- cursor

TEST(CursorKeys, MoveTheCursorAndThePictureWithIt) {
  // Lines hold 18 notes and the window three lines, so Up and Down move by 18 and the top moves in
  // steps of 18. Down from 29 of 41 would reach 47 and stops at 41. From top 19, Down from 70 to
  // 88 leaves the window 19..72, so the top becomes 37. The top after a long jump depends on where
  // the window was: Ctrl+PgDn to note 100 gives top 55 from top 19, but 91 from top 1.
  struct Case {
    int count, top, from;
    const char* key;  // ^ with Ctrl
    int to, top_after;
  } cases[] = {
      {20, 1, 5, "Right", 6, 1},
      {20, 1, 20, "Right", 20, 1},
      {20, 1, 6, "Left", 5, 1},
      {20, 1, 1, "Left", 1, 1},
      {41, 1, 38, "Up", 20, 1},
      {20, 1, 5, "Up", 5, 1},
      {100, 37, 40, "Up", 22, 19},
      {41, 1, 20, "Down", 38, 1},
      {40, 1, 38, "Down", 38, 1},  // on the last line
      {41, 1, 29, "Down", 41, 1},  // place 10 of the line above a line of 5
      {100, 19, 70, "Down", 88, 37},
      {41, 1, 29, "Home", 19, 1},
      {41, 1, 41, "Home", 37, 1},
      {41, 1, 29, "End", 36, 1},
      {41, 1, 38, "End", 41, 1},
      {100, 55, 80, "^Home", 62, 55},
      {100, 55, 62, "^End", 98, 55},
      {100, 55, 72, "^End", 90, 55},  // last line shorter
      {20, 1, 10, "^End", 10, 1},     // two lines up, back to where it was
      {20, 1, 2, "^End", 20, 1},
      {100, 55, 80, "^PgUp", 1, 1},
      {100, 19, 20, "^PgDn", 100, 55},
      {100, 1, 5, "^PgDn", 100, 91},
      {30, 1, 25, "PgUp", 25, 1},  // the melody's first line on top
      {100, 55, 80, "PgUp", 62, 37},
      {100, 19, 19, "PgUp", 1, 1},
      {100, 55, 60, "PgDn", 78, 73},
      {100, 55, 95, "PgDn", 95, 73},  // last line
      {100, 73, 95, "PgDn", 95, 91},
      {100, 91, 95, "PgDn", 95, 91},
      {40, 1, 5, "PgDn", 23, 19},
      {20, 1, 5, "PgDn", 5, 1},
      {20, 1, 19, "PgDn", 19, 19},
      {19, 1, 1, "PgDn", 19, 19},  // the next line holds just the last note
  };
  for (const auto& c : cases) {
    Editor ed;
    ed.Build(Tune(c.count));
    // Build leaves the cursor on the last note, so each case has to place window and cursor itself
    // before the key is sent.
    Place(ed, c.top, c.from);
    ed.Keys({c.key});
    const std::string where = std::string(c.key) + " from " + std::to_string(c.from) + " of " +
                              std::to_string(c.count) + ", top " + std::to_string(c.top);
    EXPECT_EQ(ed.e().Cursor, c.to) << where;
    EXPECT_EQ(ed.e().TopNote, c.top_after) << where;
    EXPECT_EQ(ed.e().NoteCount, c.count) << where;
    EXPECT_FALSE(ed.e().Modified) << where;
    EXPECT_EQ(StaffDiffers(ed), "") << where;
    EXPECT_EQ(NoteNumberShown(ed), "НОТА:" + Number(c.to)) << where;
  }
}

TEST(CursorKeys, WhereTheCursorCannotGoNothingIsRedrawn) {
  struct Case {
    int count, top, from;
    void (*command)(Program&);
    const char* name;
  } cases[] = {
      {20, 1, 20, CursorRight, "Right on the last note"},
      {20, 1, 1, CursorLeft, "Left on note 1"},
      {20, 1, 7, CursorUp, "Up on the first line"},
      {40, 1, 38, CursorDown, "Down on the last line"},
      {20, 1, 20, CursorDown, "Down on the last note"},
      {41, 1, 19, CursorHome, "Home on a line's first note"},
      {41, 1, 41, CursorEnd, "End on the last note"},
      {100, 55, 60, CursorTopLine, "Ctrl+Home on the first visible line"},
      {20, 1, 10, CursorBottomLine, "Ctrl+End with no line below to go to"},
      {20, 1, 1, CursorFirst, "Ctrl+PgUp on note 1"},
      {20, 1, 20, CursorLast, "Ctrl+PgDn on the last note"},
      {30, 1, 25, PageUp, "PgUp with the first line on top"},
  };
  for (const auto& c : cases) {
    Editor ed;
    ed.Build(Tune(c.count));
    Place(ed, c.top, c.from);
    // Read after Place, whose own drawing would otherwise count. An equal counter afterwards is a
    // stricter test than equal planes, since repainting the same picture would pass the latter.
    const uint64_t drawn = ed.m.video().generation;
    c.command(ed.p);
    EXPECT_EQ(ed.e().Cursor, c.from) << c.name;
    EXPECT_EQ(ed.e().TopNote, c.top) << c.name;
    EXPECT_EQ(ed.m.video().generation, drawn) << c.name << " redrew";
  }
}

// ---------------------------------------------------------------- an empty melody

TEST(EditingKeys, OnAnEmptyMelodyChangeNothing) {
  for (const char* key :
       {"^Left", "^Right", "^Up",  "^Down", "^GrayPlus", "^GrayMinus", "F6",   "Backspace",
        "Del",   "^G",     "^F3",  "Left",  "Right",     "Up",         "Down", "Home",
        "End",   "PgUp",   "PgDn", "^Home", "^End",      "^PgUp",      "^PgDn"}) {
    Editor ed;
    // The whole image is kept, not just the counted notes: with NoteCount 0, a command that wrote
    // to a note place would go unnoticed if only the melody were compared.
    const auto image = ed.p.image->bytes;
    const auto screen = ed.m.video().planes;
    ed.Keys({key});
    EXPECT_EQ(ed.e().NoteCount, 0) << key;
    EXPECT_EQ(ed.e().Cursor, 0) << key;
    EXPECT_FALSE(ed.e().Modified) << key;
    EXPECT_TRUE(ed.p.image->bytes == image) << key;
    EXPECT_TRUE(ed.m.video().planes == screen) << key;
  }
  // Called directly as well: no key handling in between to hide a redraw.
  for (void (*command)(Program&) :
       {CursorLeft,     CursorRight,      CursorUp,         CursorDown, CursorHome, CursorEnd,
        CursorTopLine,  CursorBottomLine, CursorFirst,      CursorLast, PageUp,     PageDown,
        Shorter,        Longer,           Higher,           Lower,      MarkFaster, MarkSlower,
        SetTraitTimbre, DeleteAtCursor,   DeleteAfterCursor}) {
    Editor ed;
    const uint64_t drawn = ed.m.video().generation;
    command(ed.p);
    EXPECT_EQ(ed.m.video().generation, drawn);
    EXPECT_EQ(ed.e().Cursor, 0);
    EXPECT_FALSE(ed.e().Modified);
  }
}

// ---------------------------------------------------------------- durations

// The duration field of the note line and the glyph both follow.
TEST(EditingKeys, ShorterAndLongerStepTheDuration) {
  // The attribute holds the duration in its low four bits, and only these may change: 0x64 is
  // duration 4 with trait 2 and timbre 1, and one step shorter is 0x63. A code above 8 counts as 8
  // when made shorter, so 0x6C gives 7 for a note and 6 for a rest, yet Longer leaves it as 12. An
  // odd rest code moves to the nearest allowed step in the key's direction, such as 3 to 2 or 4.
  struct Case {
    uint8_t pitch, attribute;
    const char* key;
    uint8_t expect;
  } cases[] = {
      // Notes: 1/32 up to whole; trait 2, timbre 1 stay.
      {30, 0x64, "^Left", 0x63},
      {30, 0x60, "^Left", 0x60},
      {30, 0x61, "^Left", 0x60},
      {30, 0x67, "^Right", 0x68},
      {30, 0x68, "^Right", 0x68},
      {30, 0x60, "^Right", 0x61},
      {30, 0x6C, "^Left", 0x67},
      {30, 0x6C, "^Right", 0x6C},  // code 12 reads as whole
      // Rests keep to 1/8, 1/4, 1/2 and whole.
      {0, 0x66, "^Right", 0x68},
      {0, 0x68, "^Right", 0x68},
      {0, 0x62, "^Left", 0x62},
      {0, 0x64, "^Left", 0x62},
      {0, 0x68, "^Left", 0x66},
      {0, 0x62, "^Right", 0x64},
      // Rests of other codes, from a file, go to the next of those steps.
      {0, 0x60, "^Left", 0x60},
      {0, 0x60, "^Right", 0x62},
      {0, 0x61, "^Left", 0x61},
      {0, 0x61, "^Right", 0x62},
      {0, 0x63, "^Left", 0x62},
      {0, 0x63, "^Right", 0x64},
      {0, 0x65, "^Left", 0x64},
      {0, 0x65, "^Right", 0x66},
      {0, 0x67, "^Left", 0x66},
      {0, 0x67, "^Right", 0x68},
      {0, 0x6C, "^Left", 0x66},
      {0, 0x6C, "^Right", 0x6C},
  };
  constexpr const char* kNames[9] = {"1/32 ", "1/16 ", " 1/8 ", "3/16 ", " 1/4 ",
                                     " 3/8 ", " 1/2 ", " 3/4 ", "целая"};
  for (const auto& c : cases) {
    Editor ed;
    // The cell is filled in directly, attribute first and pitch second, so the test controls the
    // exact byte. The neighbours on both sides let the staff check notice a redraw that spills
    // over.
    ed.Build({NoteFor(1), model::NoteCell{c.attribute, c.pitch}, NoteFor(3)});
    Place(ed, 1, 2);
    ed.Keys({c.key});
    const std::string where = std::string(c.key) + " on " + (c.pitch ? "note" : "rest") +
                              " attribute " + std::to_string(c.attribute);
    EXPECT_EQ(ed.p.image->Attribute(2), c.expect) << where;
    EXPECT_EQ(ed.p.image->Pitch(2), c.pitch) << where;
    EXPECT_EQ(ed.e().Modified, c.expect != c.attribute) << where;
    EXPECT_EQ(StaffDiffers(ed), "") << where;
    // The table has nine names, so codes above 8 are held to the last one; code 12 would otherwise
    // index past its end.
    const std::string name = kNames[std::min(c.expect & 0x0F, 8)];
    EXPECT_EQ(ed.ReadLine(30, ui::kNoteLineRow, name, "V"), name) << where;
  }
}

// ---------------------------------------------------------------- pitch

TEST(EditingKeys, HigherAndLowerStepThePitchAndKeepTheMark) {
  // The low six bits are the pitch and the top two the tempo mark, so a step must stop at 1 and 63
  // and never carry into the mark or turn a note into a rest. At either limit the byte stays the
  // same but Modified is still set, unlike on a rest, where nothing happens. The step from 12 to
  // 13 crosses an octave, so both the name and the octave shown have to change.
  struct Case {
    uint8_t pitch;
    const char* key;
    uint8_t expect;
    bool modified;
    const char* shown;  // note name and octave
  } cases[] = {
      {30, "^Up", 31, true, "фа#  1-й"},
      {30, "^Down", 29, true, "ми   1-й"},
      {63, "^Up", 63, true, "ре   4-й"},
      {1, "^Down", 1, true, "до   Б-й"},
      {12, "^Up", 13, true, "до   М-й"},
      {13, "^Down", 12, true, "си   Б-й"},
      {30 | 0x40, "^Up", 31 | 0x40, true, "фа#  1-й"},
      {30 | 0xC0, "^Down", 29 | 0xC0, true, "ми   1-й"},
      {0, "^Up", 0, false, "    Пауза    "},
      {0, "^Down", 0, false, "    Пауза    "},
      {0x80, "^Up", 0x80, false, "    Пауза    "},
  };
  for (const auto& c : cases) {
    Editor ed;
    // The tested note comes second because Build leaves the cursor on the last note; no Place is
    // needed.
    ed.Build({NoteFor(1), model::MakeNote(4, 0, 0, c.pitch)});
    ed.Keys({c.key});
    const std::string where = std::string(c.key) + " on pitch byte " + std::to_string(c.pitch);
    EXPECT_EQ(ed.p.image->Pitch(2), c.expect) << where;
    EXPECT_EQ(ed.p.image->Attribute(2), 4) << where;
    EXPECT_EQ(ed.e().Modified, c.modified) << where;
    EXPECT_EQ(StaffDiffers(ed), "") << where;
    EXPECT_EQ(ed.ReadLine(10, ui::kNoteLineRow, c.shown, "V"), c.shown) << where;
  }
}

TEST(EditingKeys, TempoMarksGoOneStepEachWay) {
  // The steps run in order on one melody, each starting from the mark the last one left. The top
  // two bits go from 0 to 0x40 for growing and 0xC0 for falling, and a further press at either end
  // keeps the mark. From growing to falling takes two presses, by way of steady.
  struct Step {
    const char* key;
    uint8_t pitch;
    const char* shown;
  } steps[] = {
      {"^GrayPlus", 30 | 0x40, "Темп растет"},  {"^GrayPlus", 30 | 0x40, "Темп растет"},
      {"^GrayMinus", 30, "Темп пост-й"},        {"^GrayMinus", 30 | 0xC0, "Темп падает"},
      {"^GrayMinus", 30 | 0xC0, "Темп падает"}, {"^GrayPlus", 30, "Темп пост-й"},
  };
  for (uint8_t pitch : {uint8_t{30}, uint8_t{0}}) {
    Editor ed;
    ed.Build({model::MakeNote(pitch ? 4 : 6, 1, 2, pitch)});
    ASSERT_FALSE(ed.e().Modified);
    for (const auto& s : steps) {
      ed.Keys({s.key});
      // A rest takes a mark as a note does.
      const uint8_t expect = static_cast<uint8_t>((s.pitch & 0xC0) | pitch);
      EXPECT_EQ(ed.p.image->Pitch(1), expect) << s.key << " on pitch " << int(pitch);
      // Trait 1 and timbre 2 give 0x10 + 0x80; with duration 4 for the note or 6 for the rest that
      // makes 0x94 or 0x96, which the marks must leave alone.
      EXPECT_EQ(ed.p.image->Attribute(1), pitch ? 0x94 : 0x96);
      EXPECT_TRUE(ed.e().Modified);
      EXPECT_EQ(ed.ReadLine(69, ui::kNoteLineRow, s.shown, "V"), s.shown) << s.key;
    }
  }
}

// ---------------------------------------------------------------- trait and timbre

TEST(EditingKeys, TraitAndTimbreAreChosenAndGivenToTheCursorNote) {
  Editor ed;
  ed.Build({model::MakeNote(4, 0, 0, 30 | 0x40), model::MakeNote(6, 0, 0, 31)});
  Place(ed, 1, 1);
  auto modes = [&ed](const std::string& trait, const std::string& timbre) {
    const std::string text = "│Штрих:" + trait + "│Тембр:" + timbre;
    return ed.ReadLine(7, ui::kModesLineRow, text, "LLLLLLLVVVVVVVVVVLLLLLLLV") == text;
  };

  // The chosen trait and timbre both start at 0, as the note's do, so F6 has nothing to change and
  // must not mark the melody as modified.
  ed.Keys({"F6"});
  EXPECT_FALSE(ed.e().Modified) << "the note has them already";
  EXPECT_EQ(ed.p.image->Attribute(1), 0x04);

  ed.Keys({"F5"});
  EXPECT_TRUE(modes("  legato  ", "  pure   "));
  ed.Keys({"F7", "F7"});
  EXPECT_TRUE(modes("  legato  ", " hoarse  "));
  EXPECT_FALSE(ed.e().Modified) << "choosing changes no note";
  ed.Keys({"F6"});
  EXPECT_EQ(ed.p.image->Attribute(1), 0x94) << "legato, hoarse; the duration stays";
  EXPECT_EQ(ed.p.image->Pitch(1), 30 | 0x40) << "pitch and mark stay";
  EXPECT_TRUE(ed.e().Modified);
  EXPECT_EQ(ed.ReadLine(35, ui::kNoteLineRow, "│Штрих:  legato  │Тембр: hoarse  ",
                        "LLLLLLLVVVVVVVVVVLLLLLLLV"),
            "│Штрих:  legato  │Тембр: hoarse  ");

  // Both choices run through four values and wrap around. The trait goes from 1 through 2 and 3 to
  // 0, the timbre from 2 through 3 and 0 to 1.
  ed.Keys({"F5", "F5", "F5", "F7", "F7", "F7"});
  EXPECT_EQ(ed.e().CurrentTrait, 0) << "round to the first";
  EXPECT_EQ(ed.e().CurrentTimbre, 1);
  EXPECT_TRUE(modes("non-legato", "trembling"));
  EXPECT_EQ(ed.p.image->Attribute(2), 0x06) << "the other note is untouched";
}

// ---------------------------------------------------------------- deletion

TEST(EditingKeys, BackspaceDeletesTheCursorNoteDelAndCtrlGTheNextOne) {
  // Backspace puts the cursor on the note before, or keeps it on 1 when the first note goes, or on
  // 0 when none is left. Del leaves the cursor alone and does nothing on the last note, so
  // Modified must stay false there.
  struct Case {
    int count, from;
    const char* key;
    std::vector<int> left;  // numbers of the notes that remain
    int cursor;
  } cases[] = {
      {5, 3, "Backspace", {1, 2, 4, 5}, 2}, {5, 1, "Backspace", {2, 3, 4, 5}, 1},
      {5, 5, "Backspace", {1, 2, 3, 4}, 4}, {1, 1, "Backspace", {}, 0},
      {5, 3, "Del", {1, 2, 3, 5}, 3},       {5, 3, "^G", {1, 2, 3, 5}, 3},
      {5, 4, "Del", {1, 2, 3, 4}, 4},       {5, 5, "Del", {1, 2, 3, 4, 5}, 5},
      {5, 5, "^G", {1, 2, 3, 4, 5}, 5},     {30, 20, "Backspace", AllBut(30, 20), 19},
  };
  for (const auto& c : cases) {
    Editor ed;
    ed.Build(Tune(c.count));
    Place(ed, 1, c.from);
    ed.Keys({c.key});
    const std::string where =
        std::string(c.key) + " on " + std::to_string(c.from) + " of " + std::to_string(c.count);
    const std::vector<int>& left = c.left;
    // Stops the test on a wrong count, since the loop below relies on the notes 1 to left.size()
    // being the melody.
    ASSERT_EQ(ed.e().NoteCount, static_cast<int>(left.size())) << where;
    for (std::size_t i = 0; i < left.size(); ++i) {
      const model::NoteCell want = NoteFor(left[i]);
      EXPECT_EQ(ed.p.image->Pitch(static_cast<int>(i) + 1), want.pitch) << where << ", place " << i;
      EXPECT_EQ(ed.p.image->Attribute(static_cast<int>(i) + 1), want.attribute) << where;
    }
    EXPECT_EQ(ed.e().Cursor, c.cursor) << where;
    EXPECT_EQ(ed.e().Modified, static_cast<int>(left.size()) != c.count) << where;
    EXPECT_EQ(StaffDiffers(ed), "") << where;
    // With no note under the cursor the line keeps its label and the other 75 of the 80 columns
    // must be blank, so old note data may not remain.
    if (c.cursor > 0)
      EXPECT_EQ(NoteNumberShown(ed), "НОТА:" + Number(c.cursor)) << where;
    else
      EXPECT_EQ(ed.ReadLine(0, ui::kNoteLineRow, "НОТА:" + std::string(75, ' '), "LLLLLV"),
                "НОТА:" + std::string(75, ' '))
          << where;
  }
}

// ---------------------------------------------------------------- insert and replace

TEST(EditingKeys, InsDecidesWhetherANoteGoesAfterTheCursorOrReplacesIt) {
  Editor ed;
  ed.Build(Tune(3));
  Place(ed, 1, 2);
  // The editor starts in insert mode, so the first Ins switches to replacing and the second one
  // back. After the insertion the cursor is on the new note 3, and the former note 3 has moved to
  // place 4.
  ed.Keys({"Ins"});
  ed.Run("tap E\nwait 50\n");
  EXPECT_EQ(ed.e().NoteCount, 3);
  EXPECT_EQ(ed.e().Cursor, 2);
  EXPECT_EQ(ed.p.image->Pitch(2), 25) << "E replaced note 2";
  ed.Keys({"Ins"});
  ed.Run("tap R\nwait 50\n");
  EXPECT_EQ(ed.e().NoteCount, 4);
  EXPECT_EQ(ed.e().Cursor, 3);
  EXPECT_EQ(ed.p.image->Pitch(3), 27) << "R went in after the cursor";
  EXPECT_EQ(ed.p.image->Pitch(4), NoteFor(3).pitch);
  EXPECT_EQ(StaffDiffers(ed), "");
}

// ---------------------------------------------------------------- clear

TEST(EditingKeys, ClearEmptiesASavedMelodyAndKeepsTheSettings) {
  Editor ed;
  ed.Build(Tune(60));
  ed.e().BlockBegin = 3;
  ed.e().BlockEnd = 9;
  ed.e().BlockShown = true;
  // Changes settings away from their starting values, so that a Clear which reset them would show.
  // None of these keys touches a note, and the check below makes sure of it: with unsaved changes
  // Ctrl+F3 would ask a question first.
  ed.Keys({"Ins", "X", "F5", "F7"});
  ASSERT_FALSE(ed.e().Modified);
  ed.Keys({"^F3"});
  EXPECT_EQ(ed.e().NoteCount, 0);
  EXPECT_EQ(ed.e().Cursor, 0);
  EXPECT_EQ(ed.e().TopNote, 1);
  EXPECT_FALSE(ed.e().BlockShown);
  EXPECT_EQ(ed.e().BlockBegin, 0);
  EXPECT_EQ(ed.e().BlockEnd, 0);
  EXPECT_FALSE(ed.e().Modified);
  EXPECT_TRUE(ed.p.MainLoopActive);
  EXPECT_FALSE(ed.e().InsertMode);
  EXPECT_EQ(ed.e().InputOctave, 4);
  EXPECT_EQ(ed.e().CurrentTrait, 1);
  EXPECT_EQ(ed.e().CurrentTimbre, 1);
  EXPECT_EQ(ed.e().InitialTempo, 92);
  EXPECT_EQ(StaffDiffers(ed), "") << "an empty staff";
  const std::string note_line = "НОТА:" + std::string(75, ' ');
  EXPECT_EQ(ed.ReadLine(0, ui::kNoteLineRow, note_line, "LLLLLV"), note_line);
  const std::string modes =
      "РЕЖИМЫ:│Штрих:  legato  │Тембр:trembling│Нач.темп: 92четв/м   (Adagio)  │ Замена";
  EXPECT_EQ(
      ed.ReadLine(0, ui::kModesLineRow, modes,
                  "LLLLLLLLLLLLLLVVVVVVVVVVLLLLLLLVVVVVVVVVLLLLLLLLLLVVVLLLLLLVVVVVVVVVVVVVLV"),
      modes);
}

// With unsaved changes Clear asks first; only "no" throws them away.
TEST(EditingKeys, ClearAsksBeforeItThrowsAwayUnsavedChanges) {
  // Y alone does not clear: Esc pressed after it must still leave the melody, its cursor and the
  // unsaved state as they were.
  struct Case {
    const char* answer;
    bool cleared;
  } cases[] = {{"Esc", false}, {"N", true}, {"Y Esc", false}};
  for (const auto& c : cases) {
    Editor ed;
    ed.Build(Tune(30));
    ed.Keys({"^Up"});
    ASSERT_TRUE(ed.e().Modified);
    // Copied after the change to note 30, so a cancelled Clear has to keep that edit too, not just
    // the notes first built.
    const auto image = ed.p.image->bytes;
    ed.Run(std::string("press LCtrl\ntap F3\nrelease LCtrl\nwait 30\ntap ") + c.answer +
           "\nwait 30\n");
    EXPECT_TRUE(ed.p.MainLoopActive) << c.answer;
    EXPECT_EQ(ed.e().NoteCount, c.cleared ? 0 : 30) << c.answer;
    EXPECT_EQ(ed.e().Cursor, c.cleared ? 0 : 30) << c.answer;
    EXPECT_EQ(ed.e().Modified, !c.cleared) << c.answer;
    if (!c.cleared) {
      EXPECT_TRUE(ed.p.image->bytes == image) << c.answer;
      EXPECT_EQ(NoteNumberShown(ed), "НОТА:0030") << c.answer;
    }
    EXPECT_EQ(StaffDiffers(ed), "") << c.answer;
    // The question's prompt gives the bar back to the menu on the next pass.
    EXPECT_EQ(ed.p.ui.bar_kind, ui::kMainMenu) << c.answer;
    EXPECT_EQ(ed.Read(0, ui::kBarRow, "F1HelpF2Save", "KKIIIIKKIIII",
                      {{'K', ed.c().KeyCapColours}, {'I', ed.c().ItemColours}}),
              "F1HelpF2Save")
        << c.answer;
  }
}

}  // namespace
}  // namespace commands
