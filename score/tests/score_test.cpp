/*
 * Checks the staff view by comparing video memory with a picture drawn from nothing. A View holds
 * a machine and a program; a test loads a melody, moves the cursor or edits, and then Differs()
 * compares the result with Ideal(), which draws the same state slot by slot on a second machine.
 * The code under test scrolls rows and copies slots where it can, and Ideal does neither, so a
 * shift gone wrong shows up as a difference. Where a test must prove that pixels were copied and
 * not redrawn, it plants a byte in video memory that no drawing would make and looks for it in its
 * new place. The final test compares the glyphs with a stored picture.
 */
#include "score.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics.h"
#include "png_writer.h"
#include "program.h"

namespace score {
namespace {

using Planes = std::array<std::array<uint8_t, 65536>, 4>;

// The editor's screen with an empty melody, as start-up leaves it.
struct View {
  // Declared before p, which is built from it, so it also outlives p.
  platform::Machine m;
  Program p{m};
  View() {
    // Must exist before a note is drawn, because ShowNote reads pitch and attribute from it.
    p.image = std::make_unique<model::MelodyImage>();
    p.adapter_kind = graphics::GrSetMode(p.graphics, 1);
    p.colours = model::kColourDisplay;
    graphics::GrSetColour(p.graphics, 15);
    graphics::GrFrame(p.graphics, 0, 10, 639, 254);
    ResetScore(p);
    // ResetScore leaves kNoCursor and expects its caller to choose the cursor; 0 goes with a
    // melody that has no notes.
    p.editor.Cursor = 0;
  }
  model::EditorState& e() { return p.editor; }
  int Pixel(int x, int y) { return graphics::PixelColour(m.video(), x, y); }

  // A melody of `count` notes put in place as loading one does.
  void Load(int count) {
    for (int i = 1; i <= count; ++i) Put(i, NoteFor(i));
    // The count is set before ResetScore, which draws notes only up to NoteCount.
    e().NoteCount = static_cast<int16_t>(count);
    ResetScore(p);
    // ResetScore drew slot 1 without a highlight, so it is drawn again once the cursor is there.
    e().Cursor = 1;
    ShowNote(p, 1);
  }
  void Put(int n, model::NoteCell c) {
    p.image->Attribute(n) = c.attribute;
    p.image->Pitch(n) = c.pitch;
  }
  void MoveCursor(int to) {
    const int old = e().Cursor;
    // The cursor changes first, so that the old slot is redrawn without its highlight. The old
    // slot also goes before the new one: drawing the new one may scroll, and a highlight still
    // there would be copied along with its row.
    e().Cursor = static_cast<int16_t>(to);
    ShowNote(p, old);
    ShowNote(p, to);
  }
  std::vector<int> Pitches() {
    std::vector<int> v;
    for (int i = 1; i <= e().NoteCount; ++i) v.push_back(p.image->Pitch(i));
    return v;
  }

  // Every note different enough that a slot in the wrong place shows.
  static model::NoteCell NoteFor(int i) {
    // Every eleventh note, from 5 on, has pitch 0, a rest. The others step through 1, 8, 15 up to
    // 57, so note 1 is {1, 8} and note 5 is {5, 0}. Neighbours always differ in attribute, so a
    // shift by one slot is visible.
    const int pitch = i % 11 == 5 ? 0 : 1 + (i * 7) % 63;
    return {static_cast<uint8_t>(i % 9), static_cast<uint8_t>(pitch)};
  }
};

// What the screen must show for the view's state, drawn from scratch on a
// machine of its own: frame, clefs, and each slot in its colours.
Planes Ideal(View& v) {
  platform::Machine m;
  graphics::Driver d(m);
  graphics::GrSetMode(d, 1);
  graphics::GrSetColour(d, 15);
  graphics::GrFrame(d, 0, 10, 639, 254);
  const model::Colours& c = v.p.colours;
  for (int line = 1; line <= 3; ++line) {
    graphics::GrDrawSlot(d, static_cast<int8_t>(-line), c.NormalColours);
    graphics::GrDrawClef(d);
  }
  const model::EditorState& e = v.e();
  for (int i = 0; i < kSlots; ++i) {
    const int n = e.TopNote + i;
    const bool block = e.BlockShown && e.BlockBegin <= n && n <= e.BlockEnd;
    // The cursor's colours win over the block's, the same order as in ShowNote. GrDrawNote takes
    // no slot number, so it has to follow the GrDrawSlot for its slot.
    graphics::GrDrawSlot(d, static_cast<int8_t>(i),
                         n == e.Cursor ? c.CursorColours
                         : block       ? c.BlockColours
                                       : c.NormalColours);
    if (n <= e.NoteCount) graphics::GrDrawNote(d, v.p.image->Pitch(n), v.p.image->Attribute(n));
  }
  return m.video().planes;
}

// "" when page 0 shows exactly the state, else where it first differs.
std::string Differs(View& v) {
  const Planes ideal = Ideal(v);
  const Planes& actual = v.m.video().planes;
  // The staff view's rows: the frame and the three score lines; the status
  // lines above and below belong to others.
  for (int at = 10 * 80; at < 255 * 80; ++at)
    for (int p = 0; p < 4; ++p)
      if (actual[p][at] != ideal[p][at]) {
        // Turns the byte offset into a place a reader can find. Offset 3220 is row 40, column 20,
        // which lies in slot 3, since that slot spans columns 18 to 21 and rows 11 to 90. The slot
        // stays -1 for the frame and the clefs.
        const int row = at / 80, column = at % 80;
        int slot = -1;
        for (int i = 0; i < kSlots; ++i) {
          const int c = 6 + 4 * (i % 18), b = 80 * (i / 18 + 1) + 10;
          if (column >= c && column < c + 4 && row > b - 80 && row <= b) slot = i;
        }
        return "row " + std::to_string(row) + ", byte column " + std::to_string(column) +
               ", slot " + std::to_string(slot) + " (note " +
               std::to_string(slot < 0 ? -1 : v.e().TopNote + slot) + ")";
      }
  return "";
}

// ---------------------------------------------------------------- the empty view

TEST(ScoreView, AnEmptyMelodyShowsFiftyFourEmptySlotsAndNoCursor) {
  View v;
  EXPECT_EQ(Differs(v), "");
  EXPECT_EQ(v.e().TopNote, 1);
  for (int base : {90, 170, 250}) {
    // Distances of the five staff lines above the base row: for base 90 they are rows 40, 44, 48,
    // 52 and 56.
    for (int r : {34, 38, 42, 46, 50}) {
      // From the clef area's left edge at byte column 2 to the end of the last slot at byte column
      // 77, so x = 16 to 623 without a gap.
      for (int x = 16; x <= 623; ++x)
        if (v.Pixel(x, base - r) != 7 && v.Pixel(x, base - r) != 14)  // the clef crosses them
          ADD_FAILURE() << "staff line " << base - r << " at " << x;
      EXPECT_EQ(v.Pixel(15, base - r), 0);
      EXPECT_EQ(v.Pixel(624, base - r), 0);
      EXPECT_EQ(v.Pixel(300, base - r - 1), 0);
      EXPECT_EQ(v.Pixel(300, base - r + 1), 0);
    }
  }
  for (int y = 11; y < 254; ++y)
    for (int x = 1; x < 639; ++x) {
      // Inside the frame nothing may appear but black, staff lines and the clef in its own
      // columns, which rules out a stray cursor or note.
      const int c = v.Pixel(x, y);
      ASSERT_TRUE(c == 0 || c == 7 || (c == 14 && x >= 24 && x < 40)) << x << "," << y << ": " << c;
    }
}

TEST(ScoreView, ResetScoreStartsAFreshView) {
  View v;
  v.Load(100);
  v.e().BlockBegin = 3;
  v.e().BlockEnd = 9;
  v.e().BlockShown = true;
  // Note 90 is four lines below the top one, so the view scrolls twice to TopNote 37 and the reset
  // has a window to bring back.
  v.MoveCursor(90);
  ResetScore(v.p);
  EXPECT_EQ(v.e().TopNote, 1);
  EXPECT_EQ(v.e().Cursor, kNoCursor);
  EXPECT_FALSE(v.e().BlockShown);
  EXPECT_EQ(v.e().BlockBegin, 0);
  EXPECT_EQ(v.e().BlockEnd, 0);
  EXPECT_EQ(Differs(v), "") << "notes 1..54, no cursor";
}

TEST(ScoreView, SlotOriginAndLastVisibleFollowTopNote) {
  View v;
  v.Load(200);
  v.MoveCursor(200);
  ASSERT_EQ(v.e().TopNote, 199);
  EXPECT_EQ(LastVisible(v.p), 252);
  const struct {
    int n, column, base;
  } cases[] = {{199, 6, 90}, {216, 74, 90}, {217, 6, 170}, {235, 6, 250}, {252, 74, 250}};
  for (const auto& c : cases) {
    const SlotPlace s = SlotOrigin(v.p, c.n);
    EXPECT_EQ(s.column, c.column) << c.n;
    EXPECT_EQ(s.base_row, c.base) << c.n;
  }
}

// ---------------------------------------------------------------- cursor moves and scrolling

TEST(ScoreView, MovingTheCursorToNote55ScrollsOneLine) {
  View v;
  v.Load(80);
  v.MoveCursor(54);
  ASSERT_EQ(v.e().TopNote, 1);
  // Done by hand instead of with MoveCursor, so that the snapshot can be taken after the highlight
  // is gone and before the scroll.
  v.e().Cursor = 55;
  ShowNote(v.p, 54);  // the old cursor slot without its highlight
  const Planes before = v.m.video().planes;
  ShowNote(v.p, 55);
  EXPECT_EQ(v.e().TopNote, 19);
  EXPECT_EQ(Differs(v), "");
  // Rows 91..250 went up to 11..170.
  for (int p = 0; p < 4; ++p)
    EXPECT_EQ(std::memcmp(&v.m.video().planes[p][11 * 80], &before[p][91 * 80], 160 * 80), 0);
  // Note 55 is slot 36, whose byte column 6 is x = 48.
  EXPECT_EQ(v.Pixel(48 + 8, 250), 8) << "note 55 in the cursor's background, first slot of line 3";
}

TEST(ScoreView, ScrollingCopiesTheLinesThatStay) {
  View v;
  v.Load(80);
  // A mark that no redraw would make, in note 22's slot (line 2).
  v.m.video().planes[0][120 * 80 + 18 + 2] = 0xAA;
  v.MoveCursor(55);
  EXPECT_EQ(v.m.video().planes[0][40 * 80 + 18 + 2], 0xAA) << "moved up 80 rows with its line";
}

TEST(ScoreView, ShowNoteScrollsOrRedrawsByDistance) {
  const struct {
    int count, from, to, top;
  } cases[] = {
      {300, 1, 54, 1},                           // visible: no scroll
      {300, 1, 55, 19},                          // one line down
      {300, 1, 73, 37},                          // two lines down
      {300, 1, 91, 91},                          // further: full redraw
      {300, 1, 200, 199},                        // the redraw of the examples
      {300, 200, 198, 181},                      // one line up
      {300, 200, 180, 163},                      // two lines up
      {300, 200, 162, 145},                      // three up: full redraw
      {300, 200, 1, 1},     {300, 1, 301, 289},  // the place after the last note
      {60, 1, 61, 19},                           // into the last line there is
  };
  for (const auto& c : cases) {
    View v;
    v.Load(c.count);
    v.MoveCursor(c.from);
    v.MoveCursor(c.to);
    EXPECT_EQ(v.e().TopNote, c.top) << c.from << " to " << c.to;
    EXPECT_EQ(Differs(v), "") << c.from << " to " << c.to;
  }
}

TEST(ScoreView, ScrollingStopsAtTheMelodysEnds) {
  View v;
  v.Load(40);
  // Refused, since TopNote 1 leaves no full line above.
  ScrollUp(v.p);
  EXPECT_EQ(v.e().TopNote, 1);
  ScrollDown(v.p);
  EXPECT_EQ(v.e().TopNote, 19);
  ScrollDown(v.p);
  EXPECT_EQ(v.e().TopNote, 37);
  // This would start at note 55, past the last note, so the view stays where note 37 is still
  // shown.
  ScrollDown(v.p);
  EXPECT_EQ(v.e().TopNote, 37) << "37 + 18 > 40";
  EXPECT_EQ(Differs(v), "");
  ScrollUp(v.p);
  ScrollUp(v.p);
  ScrollUp(v.p);
  EXPECT_EQ(v.e().TopNote, 1);
  EXPECT_EQ(Differs(v), "");

  View empty;
  // TopNote 19 would allow a scroll up by itself, so what stops it here is the check for an empty
  // melody.
  empty.e().TopNote = 19;
  ScrollUp(empty.p);
  EXPECT_EQ(empty.e().TopNote, 19) << "an empty melody never scrolls";
}

TEST(ScoreView, ShowNoteNeverDrawsOutsideTheScoreLines) {
  // TopNote left far down by an emptied melody: the view cannot scroll up,
  // and note 1 has no slot to go to.
  View v;
  // Note 1 is two lines above the top, so ShowNote tries ScrollUp twice and both are refused
  // because there are no notes. Its second visibility check must then return, as the slot number
  // would be 1 - 37 = -36.
  v.e().TopNote = 37;
  const Planes before = v.m.video().planes;
  ShowNote(v.p, 1);
  EXPECT_TRUE(v.m.video().planes == before);
}

TEST(ScoreView, ShowsTheBlockInItsColours) {
  View v;
  v.Load(60);
  v.e().BlockBegin = 10;
  v.e().BlockEnd = 25;
  v.e().BlockShown = true;
  ShowFromBlock(v.p);
  EXPECT_EQ(Differs(v), "");
  // Note 10 is slot 9, which starts at x = 48 + 32 * 9 = 336; row 56 is its lowest staff line,
  // grey outside the block.
  EXPECT_EQ(v.Pixel(48 + 32 * 9, 90 - 34), 15) << "note 10's staff lines in the block colours";

  // The bounds are kept while the block is hidden, since ShowFromBlock starts at BlockBegin and
  // needs them to reach the slots to be repainted.
  v.e().BlockShown = false;
  ShowFromBlock(v.p);
  EXPECT_EQ(Differs(v), "") << "and taken away again";
  // InBlock looks at the bounds alone, both ends included, so it still answers true for a hidden
  // block.
  EXPECT_TRUE(InBlock(v.p, 10));
  EXPECT_TRUE(InBlock(v.p, 25));
  EXPECT_FALSE(InBlock(v.p, 26));
  EXPECT_FALSE(InBlock(v.p, 9));
}

// ---------------------------------------------------------------- storing and deleting

struct Bounds {
  // The four numbers an edit must keep in step. The defaulted comparison lets a test check them in
  // one go, and the stream operator makes a failure readable.
  int count, cursor, begin, end;
  bool operator==(const Bounds&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Bounds& b) {
  return os << "{count " << b.count << ", cursor " << b.cursor << ", block " << b.begin << ".."
            << b.end << "}";
}

Bounds Of(View& v) {
  return {v.e().NoteCount, v.e().Cursor, v.e().BlockBegin, v.e().BlockEnd};
}

// The bounds are set last because Load calls ResetScore, which clears them. BlockShown stays
// false, so they need no redraw. For an empty melody Load highlights slot 1, and moving the cursor
// to 0 takes that highlight away again.
void Arrange(View& v, const Bounds& b) {
  v.Load(b.count);
  v.MoveCursor(b.cursor);
  v.e().BlockBegin = static_cast<int16_t>(b.begin);
  v.e().BlockEnd = static_cast<int16_t>(b.end);
}

// NoteFor never gives pitch 63, so the entered note cannot be mistaken for one already there.
constexpr model::NoteCell kEntered{4, 63};

TEST(ScoreEdit, StoreNoteKeepsTheBlockBounds) {
  // An insert moves each bound that is at or after the cursor, and the new note goes in behind the
  // cursor. At note 5 of block 5..9 both bounds move, giving 6..10 with the new note 6 as its
  // first. At note 9 only the end moves, so the new note 10 joins the block. In an empty melody
  // the zero bounds become 1..1.
  const struct {
    const char* what;
    bool insert;
    Bounds before, after;
  } cases[] = {
      {"first note, no block", true, {0, 0, 0, 0}, {1, 1, 1, 1}},
      {"at the block's first note", true, {20, 5, 5, 9}, {21, 6, 6, 10}},
      {"before the block", true, {20, 3, 5, 9}, {21, 4, 6, 10}},
      {"inside the block", true, {20, 7, 5, 9}, {21, 8, 5, 10}},
      {"at the block's last note", true, {20, 9, 5, 9}, {21, 10, 5, 10}},
      {"after the block", true, {20, 12, 5, 9}, {21, 13, 5, 9}},
      {"after the last note", true, {20, 20, 5, 9}, {21, 21, 5, 9}},
      {"after the last note, block to the end", true, {20, 20, 5, 20}, {21, 21, 5, 21}},
      {"replace", false, {20, 7, 5, 9}, {20, 7, 5, 9}},
      {"replace in an empty melody", false, {0, 0, 0, 0}, {1, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    View v;
    Arrange(v, c.before);
    v.e().InsertMode = c.insert;
    // Taken before the edit and changed in the same way on a plain vector. Inserting at index
    // `cursor` puts the pitch behind that note, since index 0 is note 1, and replacing therefore
    // uses cursor - 1.
    std::vector<int> expect = v.Pitches();
    if (c.insert)
      expect.insert(expect.begin() + c.before.cursor, kEntered.pitch);
    else if (expect.empty())
      expect.push_back(kEntered.pitch);
    else
      expect[c.before.cursor - 1] = kEntered.pitch;
    StoreNote(v.p, kEntered);
    EXPECT_EQ(Of(v), c.after) << c.what;
    EXPECT_EQ(v.Pitches(), expect) << c.what;
    EXPECT_EQ(v.p.image->Attribute(v.e().Cursor), kEntered.attribute) << c.what;
    EXPECT_FALSE(v.e().BlockShown) << c.what;
    EXPECT_FALSE(v.e().Modified) << c.what << ": the main loop's to set";
    EXPECT_EQ(Differs(v), "") << c.what;
  }
}

TEST(ScoreEdit, StoreNoteShiftsTheSlotsAndScrollsFromTheLastVisible) {
  const struct {
    int count, cursor, top_after;
  } cases[] = {
      {80, 10, 1},                 // 44 slots shift along
      {80, 18, 1},                 // the shift crosses into the next line
      {80, 53, 1},  {80, 54, 19},  // the new note lies past the window
      {54, 54, 19}, {30, 30, 1},   // at the melody's end nothing shifts
  };
  // With the cursor on 53 the new note is 54, the last slot, so it is drawn and nothing is copied.
  // With the cursor on 54 it is 55, one past the window, and drawing it scrolls to TopNote 19. At
  // the end of a 30-note melody the new note simply fills the empty slot behind.
  for (const auto& c : cases) {
    View v;
    Arrange(v, {c.count, c.cursor, 0, 0});
    StoreNote(v.p, kEntered);
    EXPECT_EQ(v.e().TopNote, c.top_after) << c.count << " " << c.cursor;
    EXPECT_EQ(Differs(v), "") << c.count << " " << c.cursor;
  }
}

TEST(ScoreEdit, InsertingCopiesTheSlotsBehind) {
  View v;
  v.Load(80);
  v.MoveCursor(10);
  // A mark in note 30's slot (line 2, slot 11) that only a copy moves.
  const int from = (170 - 40) * 80 + 6 + 4 * 11;
  v.m.video().planes[2][from] = 0x81;
  StoreNote(v.p, kEntered);
  EXPECT_EQ(v.m.video().planes[2][from + 4], 0x81) << "one slot on";
}

TEST(ScoreEdit, AFullMelodyTakesNoFurtherNote) {
  View v;
  v.Load(model::kMaxNotes);
  v.MoveCursor(100);
  // A copy of the whole image, so any byte moved by a refused insert would show, not just a
  // changed count.
  const auto image = v.p.image->bytes;
  StoreNote(v.p, kEntered);
  EXPECT_EQ(v.e().NoteCount, model::kMaxNotes);
  EXPECT_EQ(v.e().Cursor, 100);
  EXPECT_TRUE(v.p.image->bytes == image);
  // The limit is tested only on the insert path; replacing needs no room.
  v.e().InsertMode = false;
  StoreNote(v.p, kEntered);
  EXPECT_EQ(v.p.image->Pitch(100), kEntered.pitch) << "replacing still works";
}

TEST(ScoreEdit, DeleteNoteKeepsTheBlockBoundsAndTheCursor) {
  // A bound at or after the deleted note drops by one. Deleting note 5 of block 5..9 gives 4..8,
  // so the block takes in the note before it, and a block from note 1 gets BlockBegin 0. The
  // cursor's number changes only when its own note goes and it is above 1, or when the melody
  // becomes empty. Otherwise it stays, and after deleting note 5 cursor 12 stands for what was
  // note 13.
  const struct {
    const char* what;
    int n;
    Bounds before, after;
  } cases[] = {
      {"the block's first note", 5, {20, 12, 5, 9}, {19, 12, 4, 8}},
      {"before the block", 3, {20, 12, 5, 9}, {19, 12, 4, 8}},
      {"inside the block", 7, {20, 12, 5, 9}, {19, 12, 5, 8}},
      {"the block's last note", 9, {20, 12, 5, 9}, {19, 12, 5, 8}},
      {"after the block", 10, {20, 12, 5, 9}, {19, 12, 5, 9}},
      {"the cursor note", 12, {20, 12, 5, 9}, {19, 11, 5, 9}},
      {"the cursor on note 1", 1, {20, 1, 1, 9}, {19, 1, 0, 8}},
      {"the last note", 20, {20, 20, 5, 20}, {19, 19, 5, 19}},
      {"the last note, cursor elsewhere", 20, {20, 4, 0, 0}, {19, 4, 0, 0}},
      {"the only note", 1, {1, 1, 1, 1}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    View v;
    Arrange(v, c.before);
    std::vector<int> expect = v.Pitches();
    expect.erase(expect.begin() + c.n - 1);
    DeleteNote(v.p, c.n);
    EXPECT_EQ(Of(v), c.after) << c.what;
    EXPECT_EQ(v.Pitches(), expect) << c.what;
    EXPECT_TRUE(v.e().Modified) << c.what;
    EXPECT_EQ(Differs(v), "") << c.what;
  }
}

TEST(ScoreEdit, DeletingTheFirstVisibleNoteBringsInTheNextOne) {
  View v;
  v.Load(300);
  v.MoveCursor(100);
  ASSERT_EQ(v.e().TopNote, 91);
  // Marks in two slots that a copy, not a redraw, carries one slot back.
  const int second = (90 - 40) * 80 + 6 + 8;  // note 93
  const int last = (250 - 40) * 80 + 6 + 4 * 17;
  v.m.video().planes[1][second] = 0x18;
  v.m.video().planes[1][last] = 0x18;
  DeleteNote(v.p, 91);
  EXPECT_EQ(v.m.video().planes[1][second - 4], 0x18);
  EXPECT_EQ(v.m.video().planes[1][last - 4], 0x18);
  // The two marks are replaced by what belongs there, so that Differs can check the rest of the
  // screen.
  const Planes ideal = Ideal(v);
  v.m.video().planes[1][second - 4] = ideal[1][second - 4];
  v.m.video().planes[1][last - 4] = ideal[1][last - 4];
  EXPECT_EQ(Differs(v), "") << "note 91 + 53 drawn into the last slot";
  EXPECT_EQ(v.e().Cursor, 100);
}

TEST(ScoreEdit, DeleteNoteIgnoresNotesThatDoNotExist) {
  // For 20 notes these are the value below the first note, the empty place just after the last,
  // one further on, and a negative number.
  for (int n : {0, 21, 22, -1}) {
    View v;
    Arrange(v, {20, 5, 2, 8});
    const auto image = v.p.image->bytes;
    DeleteNote(v.p, n);
    EXPECT_EQ(Of(v), (Bounds{20, 5, 2, 8})) << n;
    EXPECT_TRUE(v.p.image->bytes == image) << n;
    EXPECT_FALSE(v.e().Modified) << n;
  }
  View empty;
  // A waiting key shows whether the refusal comes before the flush at the end of DeleteNote.
  empty.m.BiosStoreKey('a', 0x1E);
  DeleteNote(empty.p, 1);
  EXPECT_FALSE(empty.e().Modified);
  EXPECT_TRUE(keyboard::KeyPressed(empty.m, empty.p.keyboard))
      << "nothing deleted, nothing flushed";
}

TEST(ScoreEdit, DeleteNoteDiscardsPendingKeystrokes) {
  View v;
  v.Load(10);
  // One plain and one extended key are queued; either of them left over would still count as a
  // pressed key.
  v.m.BiosStoreKey('a', 0x1E);
  v.m.BiosStoreKey(0, 0x53);
  DeleteNote(v.p, 3);
  EXPECT_FALSE(keyboard::KeyPressed(v.m, v.p.keyboard));
}

TEST(ScoreEdit, TheScreenFollowsAnyRunOfEdits) {
  View v;
  v.Load(70);
  // A fixed seed repeats the same edits on each run, so a failing step number can be reproduced.
  std::mt19937 rng(42);
  for (int step = 0; step < 400; ++step) {
    model::EditorState& e = v.e();
    // Values 0 to 2 insert, 3 replaces, 4 to 6 delete, 7 and 8 move the cursor, and 9 marks a
    // block. With no notes, all but the first four are skipped.
    const int what = static_cast<int>(rng() % 10);
    std::string done;
    if (what < 4) {
      e.InsertMode = what != 3;
      StoreNote(v.p, View::NoteFor(static_cast<int>(rng() % 500)));
      done = e.InsertMode ? "insert" : "replace";
    } else if (what < 7) {
      if (e.NoteCount == 0) continue;
      // Backspace, Del, and any note at all.
      int n = e.Cursor;
      if (what == 5 && e.Cursor < e.NoteCount) n = e.Cursor + 1;
      if (what == 6) n = 1 + static_cast<int>(rng() % e.NoteCount);
      DeleteNote(v.p, n);
      done = "delete " + std::to_string(n);
    } else if (what < 9) {
      if (e.NoteCount == 0) continue;
      v.MoveCursor(1 + static_cast<int>(rng() % e.NoteCount));
      done = "move";
    } else {
      // A block as the block commands mark one: within the melody.
      if (e.NoteCount == 0) continue;
      // The old block is hidden while its own bounds still stand. If the new one began later, the
      // redraw would start there and leave the old colours on the slots before it.
      e.BlockShown = false;
      ShowFromBlock(v.p);
      const int a = 1 + static_cast<int>(rng() % e.NoteCount);
      const int b = 1 + static_cast<int>(rng() % e.NoteCount);
      e.BlockBegin = static_cast<int16_t>(std::min(a, b));
      e.BlockEnd = static_cast<int16_t>(std::max(a, b));
      e.BlockShown = true;
      ShowFromBlock(v.p);
      done = "block";
    }
    if (getenv("SCORE_DEBUG"))
      std::fprintf(stderr, "step %d %s count %d cursor %d top %d block %d..%d %d\n", step,
                   done.c_str(), e.NoteCount, e.Cursor, e.TopNote, e.BlockBegin, e.BlockEnd,
                   e.BlockShown);
    // Checked after each edit and not once at the end, because later scrolls or redraws could
    // cover up a wrong slot.
    ASSERT_EQ(Differs(v), "") << "step " << step << ": " << done << ", count " << e.NoteCount
                              << ", cursor " << e.Cursor << ", top " << e.TopNote;
  }
}

// ---------------------------------------------------------------- every glyph, as a picture

// The RGB of a PNG as WritePng makes them: 8-bit RGB, one IDAT, no filters.
bool ReadPng(const std::string& path, std::vector<uint8_t>& rgb, int& w, int& h) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  if (file.size() < 8) return false;
  // PNG stores its numbers with the high byte first. Each byte is widened before the shift.
  auto be32 = [&](std::size_t at) {
    return uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 | uint32_t{file[at + 2]} << 8 |
           file[at + 3];
  };
  std::vector<uint8_t> packed;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so the data begins
  // at 8 and the chunk takes 12 bytes more than its length. The walk starts behind the 8-byte
  // signature.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = be32(at);
    const std::string type(file.begin() + static_cast<long>(at) + 4,
                           file.begin() + static_cast<long>(at) + 8);
    if (type == "IHDR") {
      w = static_cast<int>(be32(at + 8));
      h = static_cast<int>(be32(at + 12));
    }
    if (type == "IDAT")
      packed.insert(packed.end(), file.begin() + static_cast<long>(at) + 8,
                    file.begin() + static_cast<long>(at + 8 + length));
    at += 12 + length;
  }
  // Each row has one filter byte ahead of its pixels: at 640 by 350 that is 350 * 1921 = 672350
  // bytes.
  std::vector<uint8_t> raw(static_cast<std::size_t>(h) * (3 * w + 1));
  uLongf size = raw.size();
  // uncompress puts the real length into size, so a stream shorter than the header promises is
  // refused as well.
  if (uncompress(raw.data(), &size, packed.data(), packed.size()) != Z_OK || size != raw.size())
    return false;
  rgb.clear();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &raw[static_cast<std::size_t>(y) * (3 * w + 1)];
    // Filter 0 means the bytes are the pixels themselves; any other kind would need undoing, so
    // the picture is refused.
    if (row[0] != 0) return false;
    rgb.insert(rgb.end(), row + 1, row + 1 + 3 * w);
  }
  return true;
}

TEST(ScoreView, EveryGlyphLooksAsReviewed) {
  View v;
  std::vector<model::NoteCell> notes;
  auto add = [&](int pitch, int duration) {
    notes.push_back({static_cast<uint8_t>(duration), static_cast<uint8_t>(pitch)});
  };
  for (int d = 0; d <= 8; ++d) add(29, d);  // stem up
  for (int d = 0; d <= 8; ++d) add(36, d);  // stem down
  for (int d = 0; d <= 8; ++d) add(0, d);   // rests
  for (int p : {1, 24, 25, 26, 31, 32, 45, 46, 47}) add(p, 4);
  for (int p : {63, 58, 50, 42, 27, 28, 40, 44, 30}) add(p, p % 9);
  for (int p : {33, 35, 37, 38, 39, 41, 43, 49, 51}) add(p, (p + 3) % 9);
  // Six groups of nine make 54 notes, exactly three lines of 18, so all of them are on screen at
  // TopNote 1 and a 55th would scroll the first line away.
  for (const auto& n : notes) StoreNote(v.p, n);
  // Block 44..49 and cursor 40 put all three colour sets into the one picture.
  v.e().BlockBegin = 44;
  v.e().BlockEnd = 49;
  v.e().BlockShown = true;
  ShowFromBlock(v.p);
  v.MoveCursor(40);
  ASSERT_EQ(Differs(v), "");

  std::vector<uint8_t> rgb(640 * 350 * 3);
  platform::RenderShownPage(v.m.video(), rgb.data());
  std::string error;
  // Written before the stored picture is read, so the current one is on disk even when the
  // comparison fails or there is nothing to compare with.
  ASSERT_TRUE(png::WritePng("every_glyph.png", rgb.data(), 640, 350, error)) << error;
  std::vector<uint8_t> golden;
  int w = 0, h = 0;
  const std::string path = std::string(SONATRIX_GOLDEN_DIR) + "/every_glyph.png";
  ASSERT_TRUE(ReadPng(path, golden, w, h))
      << "no golden picture at " << path << "; review every_glyph.png and copy it there";
  // The size must be settled first, as the loop below indexes both pictures with the same offsets.
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 350);
  // The staff view's rows only: the status lines are drawn by others.
  for (std::size_t i = 10 * 640 * 3; i < 255 * 640 * 3; i += 3)
    ASSERT_TRUE(std::memcmp(&rgb[i], &golden[i], 3) == 0)
        << "pixel " << i / 3 % 640 << "," << i / 3 / 640 << " differs from the reviewed picture";
}

}  // namespace
}  // namespace score
