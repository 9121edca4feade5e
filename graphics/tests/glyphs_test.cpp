/*
 * Compares what the driver draws for notes, rests, clefs, marked piano keys, key labels and the
 * banner with pictures built independently. Most expected images are Canvas objects filled from
 * hex listings and spans, then matched as text against the screen pixels of one colour. Note tests
 * call GrDrawSlot before GrDrawNote, because the slot and its colours are remembered in the
 * driver. NotePixels gives the expected note and StaffPixels the lines left visible around it, so
 * note and staff colours are checked separately. The banner is instead compared with its own
 * smallest drawing.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "graphics.h"
#include "screen.h"

namespace graphics {
namespace {

using testing::Canvas;
using testing::Expand;
using testing::Screen;

// The staff glyphs as the pictures are listed.
struct Picture {
  // Hex rows from top to bottom, with "×n" repeating a row n times. In 16 pixels, 01E0 sets pixels
  // 7 to 10.
  const char* rows;
  // In pixels. Flagged notes with the stem up need 24: their stem stands at pixel 11 and the flag
  // reaches pixel 17, as in 001040.
  int width;
};
const Picture kWhole{"01E0, 0210, 0410, 0420, 03C0", 16};
const Picture kHalfUp{"0010 ×16, 01F0, 0210, 0410, 0420, 03C0", 16};
const Picture kHalfDown{"01E0, 0210, 0410, 0420, 07C0, 0400 ×16", 16};
const Picture kQuarterUp{"0010 ×16, 01F0, 03F0, 07F0, 07E0, 03C0", 16};
const Picture kQuarterDown{"01E0, 03F0, 07F0, 07E0, 07C0, 0400 ×16", 16};
const Picture kEighthUp{
    "001800, 001400, 001200, 001100 ×2, 001080, 001040, 001000 ×9, 01F000, 03F000, 07F000, "
    "07E000, 03C000",
    24};
const Picture kEighthDown{
    "01E0, 03F0, 07F0, 07E0, 07C0, 0400 ×9, 0410, 0420, 0440 ×2, 0480, 0500, 0600", 16};
const Picture kSixteenthUp{
    "001800, 001400, 001200, 001100, 001900, 001480, 001240, 001100 ×2, 001080, 001040, "
    "001000 ×5, 01F000, 03F000, 07F000, 07E000, 03C000",
    24};
const Picture kSixteenthDown{
    "01E0, 03F0, 07F0, 07E0, 07C0, 0400 ×5, 0410, 0420, 0440 ×2, 0490, 0520, 0640, 0440, "
    "0480, 0500, 0600",
    16};
const Picture kThirtySecondUp{
    "001800, 001400, 001200, 001100, 001900, 001480, 001240, 001100, 001900, 001480, 001240, "
    "001100 ×2, 001080, 001040, 001000, 01F000, 03F000, 07F000, 07E000, 03C000",
    24};
const Picture kThirtySecondDown{
    "01E0, 03F0, 07F0, 07E0, 07C0, 0400, 0410, 0420, 0440 ×2, 0490, 0520, 0640, 0440, 0490, "
    "0520, 0640, 0440, 0480, 0500, 0600",
    16};
const Picture kQuarterRest{"10, 1C, 10, 0E, 04, 08 ×2, 04 ×2, 08 ×2", 8};
const Picture kEighthRest{"0000, 0006, 000C, 0118, 0310, 0260, 03C0, 0040, 0080 ×3", 16};
const Picture kSharp{"0120, 07F0, 0240, 0FE0, 0480", 16};
const Picture kClef{
    "0080, 00C0, 00A0 ×2, 0090 ×4, 00A0 ×3, 00C0, 0080, 0180, 0280, 0480, 0880 ×2, 1080 ×2, "
    "23E0, 2498, 2884, 4882, 4082 ×2, 2084 ×2, 1088, 0CB0, 03C0, 0080 ×5, 0780, 0F80, 1F00, "
    "1E00",
    16};

constexpr model::ColourSet kSet{7, 14, 0};  // staff, note, background
// Heights of the five staff lines above the slot's base row, four apart: with base 90 they lie on
// rows 56, 52, 48, 44 and 40.
constexpr int kStaffRows[] = {34, 38, 42, 46, 50};

struct Slot {
  // A slot is 32 pixels wide and a score line holds 18: slot 25 is the eighth of line two, so x0 =
  // 48 + 7 * 32 = 272. Negative numbers are the clef areas, and base is the lowest row of the
  // 77-row area.
  int slot, x0, base;
};
// A slot in each score line and the clef areas.
constexpr Slot kSlots[] = {{0, 48, 90},    {17, 592, 90}, {18, 48, 170}, {25, 272, 170},
                           {53, 592, 250}, {-1, 16, 90},  {-2, 16, 170}, {-3, 16, 250}};

// Gives the head's centre relative to the base row, negative meaning up. An octave is seven steps
// of two pixels, and a sharp shares the step of the note below it. Pitch 32 has two full octaves
// and kStep[7] = 4, so -2 * (14 + 1 + 4) = -38, the second staff line.
int Row(int pitch) {
  static constexpr int kStep[] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  return pitch == 0 ? 0 : -2 * (7 * ((pitch - 1) / 12) + 1 + kStep[(pitch - 1) % 12]);
}

void Stamp(Canvas& c, const Picture& p, int x, int y) {
  c.Stamp(Expand(p.rows), p.width, x, y);
}

// The pixels a note of pitch p, duration d should have in the note colour.
Canvas NotePixels(const Slot& s, int p, int d) {
  Canvas c(s.x0, s.base - 76, 32, 77);
  const int y = s.base + Row(p);
  // The first eight pixels are left for the sharp.
  const int x = s.x0 + 8;
  // Rests hang from fixed rows and ignore y. Codes 0, 1, 3, 5 and 7 match no case and leave the
  // canvas empty.
  if (p == 0) {
    if (d == 2) Stamp(c, kEighthRest, x, s.base - 48);
    if (d == 4) Stamp(c, kQuarterRest, x, s.base - 48);
    if (d == 6)
      for (int r = s.base - 46; r <= s.base - 44; ++r) c.Span(x, x + 7, r);
    if (d >= 8)
      for (int r = s.base - 44; r <= s.base - 42; ++r) c.Span(x, x + 7, r);
    return c;
  }
  const bool up = p < 32;
  // Indexed by duration 0 to 7. Each odd code from 3 shares the glyph of the even code before it
  // and gets a dot further down.
  const Picture* up_glyphs[] = {&kThirtySecondUp, &kSixteenthUp, &kEighthUp, &kEighthUp,
                                &kQuarterUp,      &kQuarterUp,   &kHalfUp,   &kHalfUp};
  const Picture* down_glyphs[] = {&kThirtySecondDown, &kSixteenthDown, &kEighthDown, &kEighthDown,
                                  &kQuarterDown,      &kQuarterDown,   &kHalfDown,   &kHalfDown};
  // The head always covers rows y - 2 to y + 2. In a stem-up glyph it is the last five of 21 rows,
  // so the picture starts 16 rows higher, at y - 18. Whole notes have no stem, so the pitch does
  // not matter to their shape.
  if (d >= 8)
    Stamp(c, kWhole, x, y - 2);
  else if (up)
    Stamp(c, *up_glyphs[d], x, y - 18);
  else
    Stamp(c, *down_glyphs[d], x, y - 2);
  // Position within the octave, counted from 0: 1, 3, 6, 8 and 10 are the black keys. Pitch 31
  // gives 30 % 12 = 6 and so gets a sharp.
  const int k = (p - 1) % 12;
  if (k == 1 || k == 3 || k == 6 || k == 8 || k == 10) Stamp(c, kSharp, s.x0, y - 2);
  // The dot is a small diamond, two, four and two pixels wide, to the right of the head.
  if (d == 3 || d == 5 || d == 7) {
    c.Span(s.x0 + 25, s.x0 + 26, y - 1);
    c.Span(s.x0 + 24, s.x0 + 27, y);
    c.Span(s.x0 + 25, s.x0 + 26, y + 1);
  }
  return c;
}

// The staff lines and the ledger lines at `ledgers` rows above the base,
// where the note does not cover them.
Canvas StaffPixels(const Slot& slot, const std::vector<int>& ledgers, const Canvas& note) {
  Canvas lines(slot.x0, slot.base - 76, 32, 77);
  for (int r : kStaffRows) lines.Span(slot.x0, slot.x0 + 31, slot.base - r);
  // Ledger lines are 16 pixels long, half the width of a staff line.
  for (int r : ledgers) lines.Span(slot.x0 + 8, slot.x0 + 23, slot.base - r);
  // The note is painted over the lines, so pixels it covers no longer have the staff colour. Both
  // canvases must share origin and size, as they are indexed together.
  for (int y = 0; y < 77; ++y)
    for (int x = 0; x < 32; ++x)
      if (note.lines[y][x] == '#') lines.lines[y][x] = '.';
  return lines;
}

std::string Area(Screen& s, int colour, const Slot& slot) {
  return s.Where(colour, slot.x0, slot.base - 76, 32, 77);
}

// Guards the listings above against a dropped or doubled row: a stemmed note is 16 rows of stem
// and 5 of head.
TEST(GrGlyphTables, HaveTheirListedSizes) {
  const struct {
    const Picture& p;
    std::size_t rows;
  } cases[] = {{kWhole, 5},
               {kHalfUp, 21},
               {kHalfDown, 21},
               {kQuarterUp, 21},
               {kQuarterDown, 21},
               {kEighthUp, 21},
               {kEighthDown, 21},
               {kSixteenthUp, 21},
               {kSixteenthDown, 21},
               {kThirtySecondUp, 21},
               {kThirtySecondDown, 21},
               {kQuarterRest, 11},
               {kEighthRest, 11},
               {kSharp, 5},
               {kClef, 40}};
  for (const auto& c : cases) EXPECT_EQ(Expand(c.p.rows).size(), c.rows) << c.p.rows;
}

TEST(GrDrawSlot, ClearsTheSlotAndDrawsItsStaffLines) {
  for (const Slot& slot : kSlots) {
    Screen s;
    // Colour 5 is used for nothing else here, so any pixel that is no longer 5 was written by
    // GrDrawSlot.
    GrClear(s.d, 5);
    GrDrawSlot(s.d, static_cast<int8_t>(slot.slot), {7, 14, 8});
    // Eight pixels on each side, four rows above and three below are included, so that drawing
    // outside the slot is caught.
    Canvas staff(slot.x0 - 8, slot.base - 80, 48, 84);
    for (int r : kStaffRows) staff.Span(slot.x0, slot.x0 + 31, slot.base - r);
    Canvas cleared(slot.x0 - 8, slot.base - 80, 48, 84);
    for (int y = slot.base - 76; y <= slot.base; ++y) cleared.Span(slot.x0, slot.x0 + 31, y);
    EXPECT_EQ(s.Where(7, slot.x0 - 8, slot.base - 80, 48, 84), staff.str()) << slot.slot;
    EXPECT_EQ(s.NotBackground(5, slot.x0 - 8, slot.base - 80, 48, 84), cleared.str())
        << slot.slot << ": 77 rows, 32 pixels, nothing around";
    // GrDrawNote takes no colours of its own: the note colour must be left behind for it.
    EXPECT_EQ(s.d.colour, 14);
    EXPECT_EQ(s.d.fill_colour, 8);
  }
}

TEST(GrDrawNote, DrawsEachDurationWithItsStemUpBelowGAndDownFromG) {
  // 29 and 31 stem up (31 with a sharp), 32 and 36 stem down.
  for (int p : {29, 31, 32, 36}) {
    for (int d = 0; d <= 8; ++d) {
      // Two of these slots end at pixel 623, the right end of a score line, and the third lies in
      // the middle of one.
      for (const Slot& slot : {kSlots[1], kSlots[3], kSlots[4]}) {
        Screen s;
        GrDrawSlot(s.d, static_cast<int8_t>(slot.slot), kSet);
        GrDrawNote(s.d, p, d);
        EXPECT_EQ(Area(s, 14, slot), NotePixels(slot, p, d).str())
            << "pitch " << p << " duration " << d << " slot " << slot.slot;
      }
    }
  }
}

TEST(GrDrawNote, PlacesEveryPitchOnItsRowWithSharpsOnTheBlackKeys) {
  // Duration 8 has no stem or dot, so just the row and the sharp vary. The extremes fit exactly:
  // pitch 1 puts the head's bottom on the base row, and pitch 63 puts its top 76 rows above it.
  const Slot slot = kSlots[3];
  for (int p = 1; p <= 63; ++p) {
    Screen s;
    GrDrawSlot(s.d, static_cast<int8_t>(slot.slot), kSet);
    GrDrawNote(s.d, p, 8);
    EXPECT_EQ(Area(s, 14, slot), NotePixels(slot, p, 8).str()) << "pitch " << p;
  }
}

TEST(GrDrawNote, DrawsLedgerLinesBelowAndAboveTheStaff) {
  const struct {
    int pitch;
    std::vector<int> rows;  // above the base row
  } cases[] = {
      {1, {30, 26, 22, 18, 14, 10, 6, 2}},
      {24, {30}},  // hangs below the line
      {25, {30}},  // through the head
      {26, {30}},  // the same, with a sharp
      {27, {}},
      {45, {}},  // above the top line, without one
      {46, {54}},
      {47, {54}},
      {63, {54, 58, 62, 66, 70, 74}},
  };
  for (const auto& c : cases) {
    // A flagged, a plain stemmed and a stemless note each hide different parts of the lines.
    for (int d : {0, 4, 8}) {
      const Slot slot = kSlots[4];
      Screen s;
      GrDrawSlot(s.d, static_cast<int8_t>(slot.slot), kSet);
      GrDrawNote(s.d, c.pitch, d);
      EXPECT_EQ(Area(s, 7, slot), StaffPixels(slot, c.rows, NotePixels(slot, c.pitch, d)).str())
          << "pitch " << c.pitch << " duration " << d;
    }
  }
}

TEST(GrDrawNote, DrawsTheFourRestsAndNothingForOtherRestCodes) {
  // Codes 9 to 15 draw the same rest as 8.
  for (int d = 0; d <= 15; ++d) {
    const Slot slot = kSlots[2];
    Screen s;
    GrDrawSlot(s.d, static_cast<int8_t>(slot.slot), kSet);
    GrDrawNote(s.d, 0, d);
    EXPECT_EQ(Area(s, 14, slot), NotePixels(slot, 0, d).str()) << "rest of code " << d;
    EXPECT_EQ(Area(s, 7, slot), StaffPixels(slot, {}, NotePixels(slot, 0, d)).str())
        << "no ledger lines for a rest, code " << d;
  }
}

TEST(GrDrawNote, TakesOnlyTheLowBitsOfItsArguments) {
  const Slot slot = kSlots[0];
  const struct {
    int pitch, duration, as_pitch, as_duration;
  } cases[] = {{0x40 | 29, 4, 29, 4}, {0xC0 | 40, 0x13, 40, 3}, {0x80, 0x16, 0, 6}, {30, 9, 30, 8}};
  for (const auto& c : cases) {
    Screen s;
    GrDrawSlot(s.d, static_cast<int8_t>(slot.slot), kSet);
    GrDrawNote(s.d, c.pitch, c.duration);
    EXPECT_EQ(Area(s, 14, slot), NotePixels(slot, c.as_pitch, c.as_duration).str())
        << std::hex << c.pitch << " " << c.duration;
  }
}

TEST(GrDrawClef, DrawsTheTrebleClefInTheClefArea) {
  for (int line = 1; line <= 3; ++line) {
    Screen s;
    GrDrawSlot(s.d, static_cast<int8_t>(-line), kSet);
    GrDrawClef(s.d);
    // The three clef areas have bases 90, 170 and 250, 80 rows apart.
    const int base = 80 * line + 10;
    Canvas clef(16, base - 76, 32, 77);
    // The picture starts one byte into the area and takes 40 rows, from base - 61 to base - 22.
    Stamp(clef, kClef, 24, base - 61);
    EXPECT_EQ(s.Where(14, 16, base - 76, 32, 77), clef.str()) << line;
  }
}

// ---------------------------------------------------------------- piano

constexpr model::ColourPair kKeys{4, 11};  // black keys, white keys

Canvas KeyArea(int column) {
  // Key shapes fill rows 289 to 321 from pixel 8 * column, so this area leaves a margin on every
  // side to catch stray pixels.
  return Canvas(8 * column - 8, 286, 40, 40);
}

TEST(GrMarkKey, PaintsEachKindOfKeyShape) {
  const struct {
    // An octave takes 14 byte columns, two for each white key: key 25 is two octaves above key 1,
    // so its column is 2 + 28 = 30.
    int key, column;
    const char* kind;
  } cases[] = {{1, 2, "C"},     {25, 30, "C"},    {6, 8, "F"},       {3, 4, "D"},
               {8, 10, "G"},    {10, 12, "A"},    {29, 34, "E"},     {12, 14, "B"},
               {63, 74, "D"},   {2, 3, "black"},  {26, 31, "black"}, {4, 5, "black"},
               {7, 9, "black"}, {9, 11, "black"}, {11, 13, "black"}, {59, 69, "black"}};
  for (const auto& c : cases) {
    Screen s;
    GrMarkKey(s.d, c.key, kKeys);
    const int x = 8 * c.column;
    Canvas white = KeyArea(c.column), black = KeyArea(c.column), highlight = KeyArea(c.column);
    const std::string kind = c.kind;
    if (kind == "black") {
      // Black keys carry a highlight in colour 15, whatever colours are passed: a vertical line at
      // x + 5 that turns into a short bar on row 307.
      for (int r = 0; r <= 17; ++r) {
        black.Mark(x + 4, 289 + r);
        black.Span(x + 6, x + 11, 289 + r);
        highlight.Mark(x + 5, 289 + r);
      }
      black.Span(x + 4, x + 5, 307);
      black.Span(x + 10, x + 11, 307);
      highlight.Span(x + 6, x + 9, 307);
      black.Span(x + 4, x + 11, 308);
    } else {
      // The upper part is narrowed where a black key overlaps, so marking a white key leaves its
      // neighbours alone. C and F have none on the left, E and B none on the right.
      const int first = kind == "C" || kind == "F" ? 0 : 5;
      const int last = kind == "E" || kind == "B" ? 14 : 10;
      for (int r = 0; r <= 20; ++r) white.Span(x + first, x + last, 289 + r);
      // Below the black keys the white key is 15 pixels wide; the sixteenth stays untouched
      // between it and the next one.
      for (int r = 21; r <= 32; ++r) white.Span(x, x + 14, 289 + r);
    }
    const Canvas area = KeyArea(c.column);
    EXPECT_EQ(s.Where(11, area.x0, area.y0, 40, 40), white.str()) << c.key;
    EXPECT_EQ(s.Where(4, area.x0, area.y0, 40, 40), black.str()) << c.key;
    EXPECT_EQ(s.Where(15, area.x0, area.y0, 40, 40), highlight.str()) << c.key;
  }
}

TEST(GrMarkKey, PaintsTheFirstOctavesCAsListed) {
  Screen s;
  GrMarkKey(s.d, 25, kKeys);
  for (int y = 289; y <= 321; ++y)
    for (int x = 232; x < 264; ++x) {
      // Literal coordinates, with no help from KeyArea, so a mistake shared by the helper and the
      // table above would show here.
      const bool in = x >= 240 && (y <= 309 ? x <= 250 : x <= 254);
      ASSERT_EQ(s.Pixel(x, y), in ? 11 : 0) << x << "," << y;
    }
}

TEST(GrMarkKey, IgnoresKeyZeroAndTakesTheLowSixBits) {
  Screen s;
  const auto before = s.video().planes;
  GrMarkKey(s.d, 0, kKeys);
  // 64 & 63 is 0, so this is ignored like key zero, while 89 & 63 is 25.
  GrMarkKey(s.d, 64, kKeys);
  EXPECT_TRUE(s.video().planes == before);
  GrMarkKey(s.d, 64 + 25, kKeys);
  EXPECT_EQ(s.Pixel(240, 289), 11);
}

// ---------------------------------------------------------------- key labels

struct LabelCase {
  int offset;  // byte columns from p
  int row;
  const char* rows;
  int width;  // 8: at pixel 8b + 4; 16: at the byte column itself
};
// Odd offsets carry the labels on row 280 and even ones those on row 324. The whole set shifts
// with p.
const LabelCase kLabels[] = {
    {1, 280, "81 18 38 18 18 3C 81", 8},
    {3, 280, "81 3C 66 0C 30 7E 81", 8},
    {7, 280, "81 1E 36 66 7E 06 81", 8},
    {9, 280, "81 7C 60 7C 06 7C 81", 8},
    {13, 280, "81 7E 06 18 30 30 81", 8},
    {15, 280, "81 3C 66 3C 66 3C 81", 8},
    {17, 280, "81 3C 66 3E 06 3C 81", 8},
    {21, 280, "81 00 00 3C 00 00 81", 8},
    {23, 280, "81 00 3C 00 3C 00 81", 8},
    {0, 324, "E403 AC01 BFA5 AC35 A5FD 8035 C027", 16},
    {2, 324, "81 3C 66 66 6E 3C 85", 8},
    {4, 324, "81 C3 DB DB 66 66 81", 8},
    {6, 324, "81 7E 60 7C 60 7E 81", 8},
    {8, 324, "81 7C 66 7C 6C 66 81", 8},
    {10, 324, "81 7E 18 18 18 18 81", 8},
    {12, 324, "81 66 66 3C 18 18 81", 8},
    {14, 324, "81 66 66 66 66 3C 81", 8},
    {16, 324, "81 7E 18 18 18 7E 81", 8},
    {18, 324, "81 3C 66 66 66 3C 81", 8},
    {20, 324, "81 7C 66 7C 60 60 81", 8},
    {22, 324, "8D 18 18 30 18 18 8D", 8},
    {24, 324, "B1 18 18 0C 18 18 B1", 8},
    {26, 324, "FF07 FE03 FE13 FE13 E113 C313 C7F3 C303 E107", 16},
};

// The labels' 0 bits, as GrKeyLabels paints them.
Canvas LabelPixels(int p) {
  Canvas c(0, 278, 640, 56);
  for (const LabelCase& l : kLabels) {
    const int b = p + l.offset;
    // At p = 48 the last label lands on column 74 and is still drawn; at p = 50 it would be on 76
    // and is left out.
    if (b < 2 || b > 74) continue;
    std::vector<uint32_t> rows = Expand(l.rows);
    // The listings have the painted pixels as zeros, so each row is inverted within its width: 81h
    // becomes 7Eh.
    for (auto& r : rows) r = ~r & ((1u << l.width) - 1);
    c.Stamp(rows, l.width, l.width == 8 ? 8 * b + 4 : 8 * b, l.row);
  }
  return c;
}

TEST(GrKeyLabels, PaintsTheZeroBitsAndSkipsLabelsOutsideColumnsTwoToSeventyFour) {
  for (int p : {0, 1, 5, 19, 47, 48, 50}) {
    Screen s;
    GrKeyLabels(s.d, p, 7);
    EXPECT_EQ(s.Where(7, 0, 278, 640, 56), LabelPixels(p).str()) << "p = " << p;
  }
}

TEST(GrKeyLabels, LeavesTheOneBitsAsTheyWere) {
  // The second pass, in the background colour, can undo just what the first one painted. A pixel
  // written in some other colour at a one bit would remain and fail the test.
  Screen s;
  GrClear(s.d, 11);
  GrKeyLabels(s.d, 5, 7);
  GrKeyLabels(s.d, 5, 11);  // the background colour takes them away
  for (int y = 278; y < 334; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(s.Pixel(x, y), 11) << x << "," << y;
}

// ---------------------------------------------------------------- banner

TEST(GrBanner, EnlargesItsPictureFromTheLeftEdge) {
  // Scale 1 at row 0 gives the picture itself, 32 by 8 pixels, from which the larger sizes are
  // predicted.
  Screen reference;
  GrSetColour(reference.d, 9);
  GrBanner(reference.d, 0, 1);
  auto bit = [&](int x, int y) { return reference.Pixel(x, y) == 9; };
  int set = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) set += bit(x, y);
  // A blank reference would let an empty banner pass at every scale.
  EXPECT_GT(set, 40) << "a picture, not a blank";
  for (int x = 0; x < 640; ++x) EXPECT_EQ(reference.Pixel(x, 8), 0) << "eight rows only";

  for (int k : {2, 3, 7, 20, 25}) {
    Screen s;
    GrClear(s.d, 3);
    GrSetColour(s.d, 9);
    GrBanner(s.d, 100, k);
    // 25 is held to 20, where 32 * 20 = 640 already fills the width of the screen.
    const int scale = k > 20 ? 20 : k;
    for (int y = 90; y < 100 + 8 * scale + 10; ++y)
      for (int x = 0; x < 640; ++x) {
        const bool inside = y >= 100 && y < 100 + 8 * scale && x < 32 * scale;
        // Each source pixel becomes a square of scale by scale: at scale 3, x = 7 comes from
        // source pixel 2. The ten rows above and below must keep the background.
        const int expect = inside && bit(x / scale, (y - 100) / scale) ? 9 : 3;
        ASSERT_EQ(s.Pixel(x, y), expect) << "k " << k << " at " << x << "," << y;
      }
  }
}

TEST(GrBanner, DrawsNothingAtScaleZero) {
  Screen s;
  const auto before = s.video().planes;
  GrBanner(s.d, 0, 0);
  EXPECT_TRUE(s.video().planes == before);
}

}  // namespace
}  // namespace graphics
