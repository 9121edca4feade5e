// The staff's slots, notes, rests and clef; the piano keys and their
// labels; the banner.
#include <array>

#include "bitmaps.h"
#include "graphics.h"
#include "planes.h"
#include "pointer.h"

namespace graphics {

using detail::At;
using detail::Glyph;
using detail::PutBits;
using detail::PutColour;
using detail::Rows;
using detail::Run;

namespace {

// ---------------------------------------------------------------- staff glyphs

constexpr auto kWhole = Rows<5>({{0x01E0}, {0x0210}, {0x0410}, {0x0420}, {0x03C0}});
// The second number in a pair repeats that row, so 16 stem rows and 5 head rows make the 21. The
// middle of the head is row 18 in the stem-up pictures and row 2 in the stem-down ones. GrDrawNote
// subtracts those numbers to put the head on its pitch row, so a picture with another height needs
// another offset there.
constexpr auto kHalfUp = Rows<21>({{0x0010, 16}, {0x01F0}, {0x0210}, {0x0410}, {0x0420}, {0x03C0}});
constexpr auto kHalfDown =
    Rows<21>({{0x01E0}, {0x0210}, {0x0410}, {0x0420}, {0x07C0}, {0x0400, 16}});
constexpr auto kQuarterUp =
    Rows<21>({{0x0010, 16}, {0x01F0}, {0x03F0}, {0x07F0}, {0x07E0}, {0x03C0}});
constexpr auto kQuarterDown =
    Rows<21>({{0x01E0}, {0x03F0}, {0x07F0}, {0x07E0}, {0x07C0}, {0x0400, 16}});
// The flag lies right of the stem and needs a third byte, so these rows are written 24 bits wide.
// The head row 0x01F000 is the 0x01F0 of kQuarterUp moved up by 8 bits, which leaves it in the
// same pixels from the left.
constexpr auto kEighthUp = Rows<21>({{0x001800},
                                     {0x001400},
                                     {0x001200},
                                     {0x001100, 2},
                                     {0x001080},
                                     {0x001040},
                                     {0x001000, 9},
                                     {0x01F000},
                                     {0x03F000},
                                     {0x07F000},
                                     {0x07E000},
                                     {0x03C000}});
constexpr auto kEighthDown = Rows<21>({{0x01E0},
                                       {0x03F0},
                                       {0x07F0},
                                       {0x07E0},
                                       {0x07C0},
                                       {0x0400, 9},
                                       {0x0410},
                                       {0x0420},
                                       {0x0440, 2},
                                       {0x0480},
                                       {0x0500},
                                       {0x0600}});
constexpr auto kSixteenthUp = Rows<21>({{0x001800},
                                        {0x001400},
                                        {0x001200},
                                        {0x001100},
                                        {0x001900},
                                        {0x001480},
                                        {0x001240},
                                        {0x001100, 2},
                                        {0x001080},
                                        {0x001040},
                                        {0x001000, 5},
                                        {0x01F000},
                                        {0x03F000},
                                        {0x07F000},
                                        {0x07E000},
                                        {0x03C000}});
constexpr auto kSixteenthDown = Rows<21>({{0x01E0},
                                          {0x03F0},
                                          {0x07F0},
                                          {0x07E0},
                                          {0x07C0},
                                          {0x0400, 5},
                                          {0x0410},
                                          {0x0420},
                                          {0x0440, 2},
                                          {0x0490},
                                          {0x0520},
                                          {0x0640},
                                          {0x0440},
                                          {0x0480},
                                          {0x0500},
                                          {0x0600}});
constexpr auto kThirtySecondUp =
    Rows<21>({{0x001800}, {0x001400}, {0x001200}, {0x001100}, {0x001900},    {0x001480}, {0x001240},
              {0x001100}, {0x001900}, {0x001480}, {0x001240}, {0x001100, 2}, {0x001080}, {0x001040},
              {0x001000}, {0x01F000}, {0x03F000}, {0x07F000}, {0x07E000},    {0x03C000}});
constexpr auto kThirtySecondDown =
    Rows<21>({{0x01E0}, {0x03F0},    {0x07F0}, {0x07E0}, {0x07C0}, {0x0400}, {0x0410},
              {0x0420}, {0x0440, 2}, {0x0490}, {0x0520}, {0x0640}, {0x0440}, {0x0490},
              {0x0520}, {0x0640},    {0x0440}, {0x0480}, {0x0500}, {0x0600}});
constexpr auto kQuarterRest =
    Rows<11>({{0x10}, {0x1C}, {0x10}, {0x0E}, {0x04}, {0x08, 2}, {0x04, 2}, {0x08, 2}});
constexpr auto kEighthRest = Rows<11>(
    {{0x0000}, {0x0006}, {0x000C}, {0x0118}, {0x0310}, {0x0260}, {0x03C0}, {0x0040}, {0x0080, 3}});
constexpr auto kSharp = Rows<5>({{0x0120}, {0x07F0}, {0x0240}, {0x0FE0}, {0x0480}});
constexpr auto kClef =
    Rows<40>({{0x0080},    {0x00C0}, {0x00A0, 2}, {0x0090, 4}, {0x00A0, 3}, {0x00C0}, {0x0080},
              {0x0180},    {0x0280}, {0x0480},    {0x0880, 2}, {0x1080, 2}, {0x23E0}, {0x2498},
              {0x2884},    {0x4882}, {0x4082, 2}, {0x2084, 2}, {0x1088},    {0x0CB0}, {0x03C0},
              {0x0080, 5}, {0x0780}, {0x0F80},    {0x1F00},    {0x1E00}});

// Stem up and stem down, by duration code 0..7; the whole note has no stem.
struct NoteGlyphs {
  // The number before each picture below is its width in bytes and must match the width its rows
  // are written in. A 16-bit row given 3 bytes would land 8 pixels too far right.
  Glyph up, down;
};
// Codes 2 and 3, 4 and 5, 6 and 7 share their pictures; GrDrawNote adds the dot that marks the odd
// one of each pair.
constexpr std::array<NoteGlyphs, 8> kNotes = {{
    {{3, kThirtySecondUp}, {2, kThirtySecondDown}},
    {{3, kSixteenthUp}, {2, kSixteenthDown}},
    {{3, kEighthUp}, {2, kEighthDown}},
    {{3, kEighthUp}, {2, kEighthDown}},
    {{2, kQuarterUp}, {2, kQuarterDown}},
    {{2, kQuarterUp}, {2, kQuarterDown}},
    {{2, kHalfUp}, {2, kHalfDown}},
    {{2, kHalfUp}, {2, kHalfDown}},
}};

constexpr std::array<int, 5> kStaffPitches = {29, 32, 36, 39, 42};
// Must equal the step of 4 columns per slot in GrDrawSlot, so that neighbouring slots meet without
// a gap and their staff lines join up.
constexpr int kSlotWidthBytes = 4;

// Row and column are the picture's top left corner. They are not tested here, so the caller has to
// keep the whole picture on the page.
void DrawGlyph(Driver& d, int row, int column, const Glyph& g, uint8_t colour) {
  for (std::size_t r = 0; r < g.rows.size(); ++r)
    PutBits(d, At(d, row + static_cast<int>(r), column), g.rows[r], g.bytes, colour);
}

// Ledger lines and rest blocks: whole bytes across the note's columns.
void Band(Driver& d, int row, int column, int bytes, uint8_t colour) {
  for (int b = 0; b < bytes; ++b) PutColour(d, At(d, row, column + b), 0xFF, colour);
}

// Semitone 0 is pitch 1, the first of an octave. PitchRow gives each of these five the same row as
// the semitone before it, so on the staff only the sharp sign tells them apart.
bool IsSharp(int semitone) {
  return semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
}

// ---------------------------------------------------------------- piano

constexpr int kPianoTop = 289;
// With the highest key, 63, the offsets add up to 2 + 14 * 5 + 2 = 74, so a key's two bytes end at
// column 75 at the latest.
constexpr int kPianoColumn = 2;
// Seven white keys of two bytes each.
constexpr int kOctaveBytes = 14;
// White keys fall on the even offsets and black keys on the odd ones between them. The jump from 4
// to 6 is where two white keys meet with no black key between.
constexpr std::array<int, 12> kKeyOffset = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12};
constexpr uint8_t kHighlight = 15;

// Pixels first..last (0..15) counted from the key's byte column.
void KeySpan(Driver& d, int row, int column, int first, int last, uint8_t colour) {
  // The first mask drops the pixels before `first`, the second those after `last`. For 4..11 this
  // gives 0x0FFF & ~0x000F = 0x0FF0. With last = 15 the shift is 16, which is still defined
  // because the constant is 32 bits wide.
  const uint32_t bits = (0xFFFFu >> first) & ~(0xFFFFu >> (last + 1)) & 0xFFFF;
  PutBits(d, At(d, row, column), bits, 2, colour);
}

void PaintKey(Driver& d, int semitone, int column, const model::ColourPair& colours) {
  const auto black = static_cast<uint8_t>(colours.background & 0x0F);
  const auto white = static_cast<uint8_t>(colours.foreground & 0x0F);
  const int top = kPianoTop;
  switch (semitone) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
      // A black key fills pixels 4..11 of its two bytes, 20 rows high. The highlight runs down
      // pixel 5 and then along row 18, and the last row is plain black.
      for (int r = 0; r <= 17; ++r) {
        KeySpan(d, top + r, column, 4, 4, black);
        KeySpan(d, top + r, column, 6, 11, black);
        KeySpan(d, top + r, column, 5, 5, kHighlight);
      }
      KeySpan(d, top + 18, column, 4, 5, black);
      KeySpan(d, top + 18, column, 10, 11, black);
      KeySpan(d, top + 18, column, 6, 9, kHighlight);
      KeySpan(d, top + 19, column, 4, 11, black);
      return;
    default: {
      // The upper part is narrowed where black keys lie beside it.
      const bool black_left = semitone != 0 && semitone != 5;
      const bool black_right = semitone != 4 && semitone != 11;
      // The neighbouring black keys reach pixel 3 from the left and start at pixel 12 on the
      // right. Starting at 5 and stopping at 10 leaves a one-pixel gap on either side, so
      // repainting a white key never touches a black one.
      const int first = black_left ? 5 : 0, last = black_right ? 10 : 14;
      // Black keys end at row 19, so the narrow part runs one row further to leave a gap beneath
      // them as well.
      for (int r = 0; r <= 20; ++r) KeySpan(d, top + r, column, first, last, white);
      // Pixel 15 is left alone in both parts, as the dividing line to the next white key.
      for (int r = 21; r <= 32; ++r) KeySpan(d, top + r, column, 0, 14, white);
    }
  }
}

// ---------------------------------------------------------------- key labels

using Label = std::array<uint8_t, 7>;
// In these tables the set bits are the ones not painted: the letter itself and the corners of its
// plate.
constexpr Label kOne = {0x81, 0x18, 0x38, 0x18, 0x18, 0x3C, 0x81};
constexpr Label kTwo = {0x81, 0x3C, 0x66, 0x0C, 0x30, 0x7E, 0x81};
constexpr Label kFour = {0x81, 0x1E, 0x36, 0x66, 0x7E, 0x06, 0x81};
constexpr Label kFive = {0x81, 0x7C, 0x60, 0x7C, 0x06, 0x7C, 0x81};
constexpr Label kSeven = {0x81, 0x7E, 0x06, 0x18, 0x30, 0x30, 0x81};
constexpr Label kEight = {0x81, 0x3C, 0x66, 0x3C, 0x66, 0x3C, 0x81};
constexpr Label kNine = {0x81, 0x3C, 0x66, 0x3E, 0x06, 0x3C, 0x81};
constexpr Label kMinus = {0x81, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x81};
constexpr Label kEquals = {0x81, 0x00, 0x3C, 0x00, 0x3C, 0x00, 0x81};
constexpr Label kQ = {0x81, 0x3C, 0x66, 0x66, 0x6E, 0x3C, 0x85};
constexpr Label kW = {0x81, 0xC3, 0xDB, 0xDB, 0x66, 0x66, 0x81};
constexpr Label kE = {0x81, 0x7E, 0x60, 0x7C, 0x60, 0x7E, 0x81};
constexpr Label kR = {0x81, 0x7C, 0x66, 0x7C, 0x6C, 0x66, 0x81};
constexpr Label kT = {0x81, 0x7E, 0x18, 0x18, 0x18, 0x18, 0x81};
constexpr Label kY = {0x81, 0x66, 0x66, 0x3C, 0x18, 0x18, 0x81};
constexpr Label kU = {0x81, 0x66, 0x66, 0x66, 0x66, 0x3C, 0x81};
constexpr Label kI = {0x81, 0x7E, 0x18, 0x18, 0x18, 0x7E, 0x81};
constexpr Label kO = {0x81, 0x3C, 0x66, 0x66, 0x66, 0x3C, 0x81};
constexpr Label kP = {0x81, 0x7C, 0x66, 0x7C, 0x60, 0x60, 0x81};
constexpr Label kLeftBrace = {0x8D, 0x18, 0x18, 0x30, 0x18, 0x18, 0x8D};
constexpr Label kRightBrace = {0xB1, 0x18, 0x18, 0x0C, 0x18, 0x18, 0xB1};
// These two marks take the full 16 pixels of a white key and go through WideLabel, which reads the
// height from the array, 7 rows here and 9 below.
constexpr std::array<uint16_t, 7> kTabMark = {0xE403, 0xAC01, 0xBFA5, 0xAC35,
                                              0xA5FD, 0x8035, 0xC027};
constexpr std::array<uint16_t, 9> kEnterMark = {0xFF07, 0xFE03, 0xFE13, 0xFE13, 0xE113,
                                                0xC313, 0xC7F3, 0xC303, 0xE107};

// The labels end at row 286, just above the keys at 289; the lower labels start at 324, below the
// last key row, 321.
constexpr int kBlackLabelRow = 280;
constexpr int kWhiteLabelRow = 324;

bool LabelPlace(int b) {
  // The byte columns at which a key can start. A label outside them is dropped whole, so a range
  // of labels that runs past either end of the piano is simply cut short.
  return b >= 2 && b <= 74;
}

// An 8-pixel label centred on its key: from pixel 8b + 4. Its 0 bits are
// painted, so the letter shows in what was there.
void NarrowLabel(Driver& d, int row, int b, const Label& label, uint8_t colour) {
  if (!LabelPlace(b)) return;
  // The mask to 8 bits is needed because ~ works on an int and sets the high bits too. A row of
  // 0x81 becomes 0x7E, then 0x07E0, which paints pixels 5..10 of the two bytes.
  for (int r = 0; r < 7; ++r)
    PutBits(d, At(d, row + r, b), static_cast<uint32_t>(~label[r] & 0xFF) << 4, 2, colour);
}

template <std::size_t N>
void WideLabel(Driver& d, int row, int b, const std::array<uint16_t, N>& label, uint8_t colour) {
  if (!LabelPlace(b)) return;
  for (std::size_t r = 0; r < N; ++r)
    PutBits(d, At(d, row + static_cast<int>(r), b), ~label[r] & 0xFFFFu, 2, colour);
}

// ---------------------------------------------------------------- banner

// Two beamed sixteenths and an eighth.
constexpr std::array<uint32_t, 8> kBanner = {
    detail::Drawn("....################.......##..."),
    detail::Drawn("....#..............#.......#.#.."),
    detail::Drawn("....################.......#..#."),
    detail::Drawn("....#..............#.......#...#"),
    detail::Drawn("....#..............#.......#...."),
    detail::Drawn(".####...........####.....###...."),
    detail::Drawn("#####..........#####....####...."),
    detail::Drawn(".###............###......##....."),
};

}  // namespace

// ---------------------------------------------------------------- staff

int PitchRow(int p) {
  // Pitch 0 is a rest and has no row. Without this test the remainder below would be -1 and index
  // in front of kStep.
  if (p == 0) return 0;
  // Staff steps within an octave; a sharp shares the step of the note below it.
  constexpr std::array<int, 12> kStep = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  const int octave = (p - 1) / 12, semitone = (p - 1) % 12;
  // One step is 2 rows, counted upwards from the base, hence the minus. Pitch 36 has octave 2 and
  // semitone 11, so -2 * (14 + 1 + 6) = -42, the middle line. Pitches 1 to 63 give -2 to -74, and
  // with 2 rows of note head on either side they just fill the slot's rows -76 to 0.
  return -2 * (7 * octave + 1 + kStep[semitone]);
}

void GrDrawSlot(Driver& d, int8_t slot, const model::ColourSet& colours) {
  d.slot_staff_colour = static_cast<uint8_t>(colours.staff & 0x0F);
  // GrDrawNote and GrDrawClef take their colour, column and base from what is stored here, so this
  // call has to come first. The drawing colour and fill colour stay changed afterwards for other
  // primitives too.
  d.colour = static_cast<uint8_t>(colours.note & 0x0F);
  d.fill_colour = static_cast<uint8_t>(colours.background & 0x0F);
  if (slot >= 0) {
    // Eighteen slots to a score line, three lines in all. Slot 20 gets column 6 + 4 * 2 = 14 and
    // base 80 * 2 + 10 = 170; the last slot, 53, gets column 74 and base 250.
    d.slot_column = static_cast<uint8_t>(6 + 4 * (slot % 18));
    d.slot_base = 80 * (slot / 18 + 1) + 10;
  } else {
    // The clef area fills columns 2..5, directly left of the line's first slot. Its number counts
    // from 1, so -1 gives base 90, the same as slots 0..17.
    d.slot_column = 2;
    d.slot_base = 80 * -slot + 10;
  }
  const int c = d.slot_column, b = d.slot_base;
  // The background goes first because it wipes all 77 rows, old note included; the staff lines are
  // then laid over it.
  for (int row = b - 76; row <= b; ++row) Band(d, row, c, kSlotWidthBytes, d.fill_colour);
  for (int p : kStaffPitches) Band(d, b + PitchRow(p), c, kSlotWidthBytes, d.slot_staff_colour);
  detail::Touch(d);
}

void GrDrawNote(Driver& d, int pitch, int duration) {
  // The masks keep the values inside the tables: pitch 0..63, and duration codes above 8 count as
  // the whole note.
  const int p = pitch & 0x3F;
  int dur = duration & 0x0F;
  if (dur > 8) dur = 8;
  const int c = d.slot_column, b = d.slot_base;
  if (p == 0) {
    // Rests exist only for the even codes from 2 to 8. With other codes the slot stays as
    // GrDrawSlot left it.
    switch (dur) {
      case 2: DrawGlyph(d, b - 48, c + 1, {2, kEighthRest}, d.colour); break;
      case 4: DrawGlyph(d, b - 48, c + 1, {1, kQuarterRest}, d.colour); break;
      case 6:  // the half rest hangs from the fourth line
        for (int row = b - 46; row <= b - 44; ++row) Band(d, row, c + 1, 1, d.colour);
        break;
      case 8:  // the whole rest sits on the middle line
        for (int row = b - 44; row <= b - 42; ++row) Band(d, row, c + 1, 1, d.colour);
        break;
      default: break;
    }
    detail::Touch(d);
    return;
  }
  const int y = b + PitchRow(p);
  // Pitches 25 and 26 sit on the first ledger line below the staff, row -30. Pitch 22 has row -26
  // and so gets two lines, at -30 and -26. A note in a space, such as 24 at -28, gets only the
  // line it hangs under.
  if (p <= 26)
    for (int row = b - 30; row <= y; row += 4) Band(d, row, c + 1, 2, d.slot_staff_colour);
  // The same going up: pitch 46 is the first on the ledger line at -54. Both loops run before the
  // note is drawn, so that its head lies over the lines.
  if (p >= 46)
    for (int row = b - 54; row >= y; row -= 4) Band(d, row, c + 1, 2, d.slot_staff_colour);

  // The whole note must be taken out before kNotes is used, as that table ends at code 7.
  if (dur == 8) {
    DrawGlyph(d, y - 2, c + 1, {2, kWhole}, d.colour);
  } else if (p < 32) {
    DrawGlyph(d, y - 18, c + 1, kNotes[dur].up, d.colour);
  } else {
    DrawGlyph(d, y - 2, c + 1, kNotes[dur].down, d.colour);
  }
  // The sign starts in the slot's first byte, left of the head, with its middle row on the pitch
  // row.
  if (IsSharp((p - 1) % 12)) DrawGlyph(d, y - 2, c, {2, kSharp}, d.colour);
  // The dot is three rows high in the slot's last byte, centred on the pitch row.
  if (dur == 3 || dur == 5 || dur == 7) {
    PutColour(d, At(d, y - 1, c + 3), 0x60, d.colour);
    PutColour(d, At(d, y, c + 3), 0xF0, d.colour);
    PutColour(d, At(d, y + 1, c + 3), 0x60, d.colour);
  }
  detail::Touch(d);
}

void GrDrawClef(Driver& d) {
  // The picture covers rows -61 to -22 from the base, reaching beyond the staff lines at both
  // ends. Its position comes from the last GrDrawSlot, which is normally called with a negative
  // slot for this.
  DrawGlyph(d, d.slot_base - 61, d.slot_column + 1, {2, kClef}, d.colour);
  detail::Touch(d);
}

// ---------------------------------------------------------------- piano

void GrMarkKey(Driver& d, int key, const model::ColourPair& colours) {
  const int n = key & 0x3F;
  if (n == 0) return;
  const bool was_shown = !d.pointer.hidden;
  // The pointer has to be off the screen while the key changes. Otherwise its saved background
  // would later put the key's old pixels back.
  detail::ErasePointer(d);
  const int octave = (n - 1) / 12, semitone = (n - 1) % 12;
  // Key 40 has octave 3 and semitone 3, so its column is 2 + 42 + 3 = 47.
  PaintKey(d, semitone, kPianoColumn + kOctaveBytes * octave + kKeyOffset[semitone], colours);
  if (was_shown) detail::DrawPointer(d);
  detail::Touch(d);
}

void GrKeyLabels(Driver& d, int p, int colour) {
  const auto ink = static_cast<uint8_t>(colour & 0x0F);
  // Offsets from the Tab key's column. The gaps in the series match the black keys only when that
  // key has semitone 7: with p = 10 the first label lands at 11, the column of semitone 8, and the
  // third at 17, that of semitone 1 in the next octave.
  const std::array<std::pair<int, const Label*>, 9> over = {{{1, &kOne},
                                                             {3, &kTwo},
                                                             {7, &kFour},
                                                             {9, &kFive},
                                                             {13, &kSeven},
                                                             {15, &kEight},
                                                             {17, &kNine},
                                                             {21, &kMinus},
                                                             {23, &kEquals}}};
  for (const auto& [at, label] : over) NarrowLabel(d, kBlackLabelRow, p + at, *label, ink);

  WideLabel(d, kWhiteLabelRow, p, kTabMark, ink);
  const std::array<const Label*, 12> under = {&kQ, &kW, &kE, &kR, &kT,         &kY,
                                              &kU, &kI, &kO, &kP, &kLeftBrace, &kRightBrace};
  // White keys are two bytes apart. The twelve letters end at p + 24, and Tab and Enter on either
  // side make it fourteen keys, two octaves.
  for (std::size_t i = 0; i < under.size(); ++i)
    NarrowLabel(d, kWhiteLabelRow, p + 2 + 2 * static_cast<int>(i), *under[i], ink);
  WideLabel(d, kWhiteLabelRow, p + 26, kEnterMark, ink);
  detail::Touch(d);
}

// ---------------------------------------------------------------- banner

void GrBanner(Driver& d, int row, int k) {
  // The line buffer holds one screen row: 20 widens the picture to 640.
  if (k < 1) return;
  if (k > 20) k = 20;
  for (int r = 0; r < 8; ++r) {
    // A fresh, empty row for each picture row; it is built once and then written k times.
    std::array<uint8_t, kBytesPerRow> line{};
    for (int i = 0; i < 32; ++i) {
      if (!((kBanner[r] >> (31 - i)) & 1)) continue;
      // Picture bit i covers pixels i * k up to (i + 1) * k - 1. With k = 3, bit 4 sets pixels
      // 12..14, which is 0x0E in byte 1.
      for (int x = i * k; x < (i + 1) * k; ++x)
        line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    for (int rep = 0; rep < k; ++rep) {
      const int y = row + r * k + rep;
      // Bytes with no set pixel are skipped, so the picture has no background of its own and what
      // was on the screen shows through.
      for (int b = 0; b < kBytesPerRow; ++b)
        if (line[b]) PutColour(d, At(d, y, b), line[b], d.colour);
    }
  }
  detail::Touch(d);
}

}  // namespace graphics
