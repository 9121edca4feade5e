/*
 * Checks what the status lines, the bar and the piano picture leave on the screen. Most tests
 * build a fresh editor for each case, set its state, the shift flags or the mouse by hand, then
 * call a drawing function, run a main-loop pass or play a key script. The result is read back from
 * video memory: text goes with a mask that has one letter per cell and names the colour pair
 * expected there, while the piano is also probed pixel by pixel. Rows are often soiled before
 * drawing, so that a cell left unwritten cannot pass for a blank or for the picture that stood
 * there.
 */
#include "ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_harness.h"
#include "entry.h"
#include "graphics.h"
#include "program.h"
#include "shell.h"

namespace ui {
namespace {

// The editor with what only these tests do to its screen.
struct Editor : editor_harness::Editor {
  using editor_harness::Editor::Editor;
  int Pixel(int x, int y) { return graphics::PixelColour(m.video(), x, y); }
  // Fills the cells of a row with something no drawing of the editor
  // leaves, so that a cell a drawing misses shows.
  void Soil(int row, int first = 0, int last = 79) {
    // One letter for each of the 80 columns, so last - first + 1 must not exceed 80; columns 14 to
    // 23, for example, take 10 of them.
    const model::Text w = model::Cp866(std::string(80, 'W'));
    graphics::GrText(p.graphics, first, row, {5, 6},
                     reinterpret_cast<const uint8_t*>(w.chars.data()),
                     static_cast<std::size_t>(last - first + 1));
  }
};

// The note line's captions (L) and values (V), column by column.
constexpr std::string_view kNoteMask =
    "LLLLLVVVVLVVVVVVVVLLLLLLLLLLLLVVVVVLLLLLLLVVVVVVVVVVLLLLLLLVVVVVVVVVLVVVVVVVVVVV";
// Differs from the note mask in columns 18 to 22 only. A note has the caption " окт." there, while
// the word for a rest fills columns 10 to 22 as one value.
constexpr std::string_view kRestMask =
    "LLLLLVVVVLVVVVVVVVVVVVVLLLLLLLVVVVVLLLLLLLVVVVVVVVVVLLLLLLLVVVVVVVVVLVVVVVVVVVVV";
// The trait name stands in columns 14 to 23, the timbre in 31 to 39, the tempo number in 50 to 52,
// its name in 59 to 71 and the input mode in 73 to 79. The tests below read parts of the line by
// these columns.
constexpr std::string_view kModesMask =
    "LLLLLLLLLLLLLLVVVVVVVVVVLLLLLLLVVVVVVVVVLLLLLLLLLLVVVLLLLLLVVVVVVVVVVVVVLVVVVVVV";

std::string Blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// The text row of the octave names.
constexpr int kLabelRow = 268;

// ---------------------------------------------------------------- note line

TEST(StatusLines, TheNoteLineDescribesTheCursorNote) {
  // The attribute holds the duration code in its low four bits, the trait in bits 4 and 5 and the
  // timbre in bits 6 and 7: 0xA3 is duration 3 (3/16), trait 2 (stacatto), timbre 2 (hoarse). The
  // pitch byte holds the key in its low six bits and the tempo mark above: 63 | 0x40 is key 63
  // with a rising tempo. Key 0 is a rest.
  struct Case {
    int count, cursor;
    uint8_t attribute, pitch;
    const char* line;
  } cases[] = {
      {1, 1, 0x04, 1,
       "НОТА:0001│до   Б-й окт.│Длит.: 1/4 │Штрих:non-legato│Тембр:  pure   │Темп пост-й"},
      {1, 1, 0x50, 13,
       "НОТА:0001│до   М-й окт.│Длит.:1/32 │Штрих:  legato  │Тембр:trembling│Темп пост-й"},
      {1, 1, 0xA3, 63 | 0x40,
       "НОТА:0001│ре   4-й окт.│Длит.:3/16 │Штрих: stacatto │Тембр: hoarse  │Темп растет"},
      {20, 7, 0xF5, 5 | 0xC0,
       "НОТА:0007│ми   Б-й окт.│Длит.: 3/8 │Штрих:glissando │Тембр: tremolo │Темп падает"},
      {8192, 8192, 0x07, 32,
       "НОТА:8192│соль 1-й окт.│Длит.: 3/4 │Штрих:non-legato│Тембр:  pure   │Темп пост-й"},
      {300, 123, 0x01, 42,
       "НОТА:0123│фа   2-й окт.│Длит.:1/16 │Штрих:non-legato│Тембр:  pure   │Темп пост-й"},
      {2, 2, 0x06, 9,
       "НОТА:0002│соль#Б-й окт.│Длит.: 1/2 │Штрих:non-legato│Тембр:  pure   │Темп пост-й"},
      {1, 1, 0x08, 0,
       "НОТА:0001│    Пауза    │Длит.:целая│Штрих:non-legato│Тембр:  pure   │Темп пост-й"},
      // A file from elsewhere: duration code 12 and tempo mark 2.
      {1, 1, 0x1C, 0x80,
       "НОТА:0001│    Пауза    │Длит.:целая│Штрих:  legato  │Тембр:  pure   │Темп падает"},
      {1, 1, 0x02, 0x40,
       "НОТА:0001│    Пауза    │Длит.: 1/8 │Штрих:non-legato│Тембр:  pure   │Темп растет"},
  };
  for (const auto& c : cases) {
    Editor ed;
    ed.e().NoteCount = static_cast<int16_t>(c.count);
    ed.e().Cursor = static_cast<int16_t>(c.cursor);
    ed.p.image->Attribute(c.cursor) = c.attribute;
    ed.p.image->Pitch(c.cursor) = c.pitch;
    // The note is written into the image first and loaded from there, so the line is tested on the
    // packed bytes and not on values unpacked by the test.
    model::LoadCursorNote(ed.e(), *ed.p.image);
    ed.Soil(kNoteLineRow);
    ShowNoteLine(ed.p);
    // Only the low six bits decide: 0x80 and 0x40 are still rests, though they carry a tempo mark.
    const std::string_view mask = (c.pitch & 0x3F) == 0 ? kRestMask : kNoteMask;
    EXPECT_EQ(ed.ReadLine(0, kNoteLineRow, c.line, mask), c.line);
  }
}

TEST(StatusLines, WithoutACursorNoteOnlyTheCaptionStands) {
  Editor ed;
  // The caption's 5 cells and 75 blanks make up the row of 80, so the blanks are checked to the
  // last column.
  const std::string empty = "НОТА:" + Blanks(75);
  const std::string mask = "LLLLL" + std::string(75, 'V');
  EXPECT_EQ(ed.ReadLine(0, kNoteLineRow, empty, mask), empty) << "at start-up";

  // Over a full line: the melody emptied, or a cursor standing on no note.
  for (int cursor : {0, 2, 0x2001}) {
    // A full line is drawn first, so the blanks must be written over it; on the start-up line they
    // would be there already.
    ed.e().NoteCount = 1;
    ed.e().Cursor = 1;
    ed.p.image->Pitch(1) = 25;
    model::LoadCursorNote(ed.e(), *ed.p.image);
    ShowNoteLine(ed.p);
    // Cursor 0 goes with an empty melody. The other two stand past the only note: 2 just behind
    // it, and 0x2001, which is 8193, one above the highest cursor the test before uses.
    ed.e().NoteCount = cursor == 0 ? 0 : 1;
    ed.e().Cursor = static_cast<int16_t>(cursor);
    ShowNoteLine(ed.p);
    EXPECT_EQ(ed.ReadLine(0, kNoteLineRow, empty, mask), empty) << "cursor " << cursor;
  }
}

// ---------------------------------------------------------------- modes line

TEST(StatusLines, TheModesLineShowsTheSettings) {
  Editor ed;
  const std::string start =
      "РЕЖИМЫ:│Штрих:non-legato│Тембр:  pure   │Нач.темп: 92четв/м   (Adagio)  │Вставка";
  EXPECT_EQ(ed.ReadLine(0, kModesLineRow, start, kModesMask), start);

  // The effective trait is set by hand and the line drawn directly, because a main-loop pass would
  // set the trait again from the keys held.
  ed.e().EffectiveTrait = 3;
  ed.e().CurrentTimbre = 3;
  ed.e().InitialTempo = 253;
  ed.e().InsertMode = false;
  ed.Soil(kModesLineRow);
  ShowModesLine(ed.p);
  const std::string changed =
      "РЕЖИМЫ:│Штрих:glissando │Тембр: tremolo │Нач.темп:253четв/м(Prestissimo)│ Замена";
  EXPECT_EQ(ed.ReadLine(0, kModesLineRow, changed, kModesMask), changed);
}

// Both ends of each named range are tried, so a limit moved by one shows: 35 is still Molto largo
// and 36 is Largo. A fixed width of 13 cells for the names keeps the input mode in its place.
TEST(StatusLines, EachTempoHasTheNameOfItsRange) {
  struct Case {
    int tempo;
    const char* name;
  } cases[] = {
      {20, "(Molto largo)"},  {35, "(Molto largo)"},  {36, "  (Largo)    "},
      {50, "  (Largo)    "},  {51, " (Largetto)  "},  {67, " (Largetto)  "},
      {68, "   (Lenta)   "},  {84, "   (Lenta)   "},  {85, "   (Adagio)  "},
      {90, "   (Adagio)  "},  {108, "   (Adagio)  "}, {109, " (Adagietto) "},
      {118, " (Adagietto) "}, {119, "  (Andante)  "}, {131, "  (Andante)  "},
      {132, "  (Moderato) "}, {144, "  (Moderato) "}, {145, "  (Allegro)  "},
      {165, "  (Allegro)  "}, {166, "   (Presto)  "}, {200, "   (Presto)  "},
      {201, "(Prestissimo)"}, {255, "(Prestissimo)"},
  };
  for (const auto& c : cases) {
    Editor ed;
    ed.e().InitialTempo = static_cast<uint8_t>(c.tempo);
    ShowModesLine(ed.p);
    char number[4];
    // The number is right-aligned in three cells, as on the screen: 20 becomes " 20". The buffer
    // has room for three digits and the final zero.
    std::snprintf(number, sizeof number, "%3d", c.tempo);
    // Starts at column 50, where the number stands: 3 cells of number, 6 of unit, 13 of name, the
    // bar and 7 of input mode end at column 79.
    const std::string tail = std::string(number) + "четв/м" + c.name + "│Вставка";
    EXPECT_EQ(ed.ReadLine(50, kModesLineRow, tail, kModesMask.substr(50)), tail);
  }
}

TEST(StatusLines, ATempoBelowTwentyHasNoNameAndLeavesTheLineEnd) {
  for (int tempo : {19, 1, 0}) {
    Editor ed;
    // Collects the colours of 13 cells of 64 pixels. Text reading would not do here, since the
    // test asks that these cells stay as they were, whatever they show.
    const auto line_end = [&ed] {
      std::vector<int> px;
      for (int column = 67; column <= 79; ++column)
        for (const auto& row :
             editor_harness::TextReader::Pixels(ed.m.video(), column, kModesLineRow))
          px.insert(px.end(), row.begin(), row.end());
      return px;
    };
    // Has to be taken before the line is drawn again, while the end of the start-up line still
    // stands there.
    const std::vector<int> end = line_end();

    ed.e().InitialTempo = static_cast<uint8_t>(tempo);
    ShowModesLine(ed.p);
    char number[4];
    std::snprintf(number, sizeof number, "%3d", tempo);
    // Without its 13-cell name the line is 67 cells long, so the input mode moves left to columns
    // 60 to 66 and the cells from 67 on are not written.
    const std::string line =
        "РЕЖИМЫ:│Штрих:non-legato│Тембр:  pure   │Нач.темп:" + std::string(number) +
        "четв/м│Вставка";
    const std::string mask = std::string(kModesMask.substr(0, 59)) + "LVVVVVVV";
    EXPECT_EQ(ed.ReadLine(0, kModesLineRow, line, mask), line) << tempo;

    EXPECT_TRUE(line_end() == end) << "columns 67-79 keep what stood there, tempo " << tempo;
  }
}

TEST(StatusLines, InsTogglesTheInputModeName) {
  Editor ed;
  // The editor starts in insert mode, so the first tap must turn it off and the second turn it on
  // again. Both go through the key handling, which has to redraw the line as well.
  ed.Keys({"Ins"});
  EXPECT_FALSE(ed.e().InsertMode);
  EXPECT_EQ(ed.ReadLine(72, kModesLineRow, "│ Замена", "LVVVVVVV"), "│ Замена");
  ed.Keys({"Ins"});
  EXPECT_TRUE(ed.e().InsertMode);
  EXPECT_EQ(ed.ReadLine(72, kModesLineRow, "│Вставка", "LVVVVVVV"), "│Вставка");
}

// The trait field follows the keys held, on the pass after they change.
TEST(StatusLines, AHeldModifierShowsItsTraitUntilReleased) {
  // Ctrl wins when Alt is held too, and either Shift key gives non-legato.
  struct Case {
    uint8_t flags;
    const char* trait;
  } cases[] = {
      {platform::shift::kAlt, "  legato  "},
      {platform::shift::kCtrl, " stacatto "},
      {platform::shift::kLeftShift, "non-legato"},
      {platform::shift::kRightShift, "non-legato"},
      {platform::shift::kCtrl | platform::shift::kAlt, " stacatto "},
  };
  for (const auto& c : cases) {
    Editor ed;
    // Three taps bring the trait from 0 to 3, glissando. No modifier gives that one, so each held
    // key must change the field; from the start-up trait, the Shift cases would prove nothing.
    ed.Keys({"F5", "F5", "F5"});
    ASSERT_EQ(ed.e().CurrentTrait, 3);
    // Writing the flags into the BIOS data area and running one pass shows that a single pass is
    // enough; a key script runs many.
    ed.m.bda()[platform::bda::kShiftFlags] = c.flags;
    shell::RunPass(ed.p);
    EXPECT_EQ(ed.ReadLine(7, kModesLineRow, std::string("│Штрих:") + c.trait, "LLLLLLLV"),
              std::string("│Штрих:") + c.trait)
        << int(c.flags);
    // With the flags cleared the field must return to the trait chosen by F5, so a held key may
    // not have changed CurrentTrait.
    ed.m.bda()[platform::bda::kShiftFlags] = 0;
    shell::RunPass(ed.p);
    EXPECT_EQ(ed.ReadLine(7, kModesLineRow, "│Штрих:glissando │", "LLLLLLLVVVVVVVVVVL"),
              "│Штрих:glissando │")
        << int(c.flags);
  }

  // The same with the real key.
  Editor ed;
  // This goes through the keyboard itself instead of the flags, so it also covers the way from a
  // key event to the flags.
  ed.Run("press LAlt\nwait 30\n");
  EXPECT_EQ(ed.ReadLine(14, kModesLineRow, "  legato  ", "V"), "  legato  ");
  ed.Run("release LAlt\nwait 30\n");
  EXPECT_EQ(ed.ReadLine(14, kModesLineRow, "non-legato", "V"), "non-legato");
}

// The host presents a frame whenever anything was drawn; a loop with
// nothing to do must leave it nothing to present.
TEST(StatusLines, AnIdleMainLoopRedrawsNothing) {
  Editor ed;
  // One pass first, so that anything start-up left to be drawn is done before the count is taken.
  shell::RunPass(ed.p);
  const uint64_t drawn = ed.m.video().generation;
  for (int i = 0; i < 20; ++i) shell::RunPass(ed.p);
  EXPECT_EQ(ed.m.video().generation, drawn);

  // Whatever is drawn over the field, the next pass puts the trait back.
  ed.Soil(kModesLineRow, 14, 23);
  shell::RunPass(ed.p);
  EXPECT_EQ(ed.ReadLine(14, kModesLineRow, "non-legato", "V"), "non-legato");
  ed.m.bda()[platform::bda::kShiftFlags] = platform::shift::kAlt;
  shell::RunPass(ed.p);
  EXPECT_EQ(ed.ReadLine(14, kModesLineRow, "  legato  ", "V"), "  legato  ");
  ed.m.bda()[platform::bda::kShiftFlags] = 0;
  shell::RunPass(ed.p);
  EXPECT_EQ(ed.ReadLine(14, kModesLineRow, "non-legato", "V"), "non-legato");
  // A modes line drawn for another trait than the one held is corrected.
  ed.e().EffectiveTrait = 2;
  // Draws trait 2 although no key is held. The next pass must work out the trait again and see
  // that the field shows another one, even though the keys have not changed.
  ShowModesLine(ed.p);
  shell::RunPass(ed.p);
  EXPECT_EQ(ed.ReadLine(14, kModesLineRow, "non-legato", "V"), "non-legato");
}

TEST(StatusLines, AMonochromeDisplayUsesItsOwnPairs) {
  Editor ed({.mono = true});
  ASSERT_EQ(ed.p.adapter_kind, graphics::kMonochromeAdapter);
  const std::string modes =
      "РЕЖИМЫ:│Штрих:non-legato│Тембр:  pure   │Нач.темп: 92четв/м   (Adagio)  │Вставка";
  // The pairs are written as numbers, background first, and not taken from the editor's colours;
  // otherwise wrong monochrome colours would be compared with themselves.
  EXPECT_EQ(ed.Read(0, kModesLineRow, modes, kModesMask, {{'L', {1, 0}}, {'V', {1, 15}}}), modes);
  const std::string bar =
      "F1HelpF2SaveF3LoadF4RunToF5TraitF6Set trait&timbreF7TimbreF8StepF9RunFromF10Quit";
  // Only the first six cells, "F1Help", are compared: enough to see both of the bar's pairs, a key
  // name's and a command's.
  EXPECT_EQ(ed.Read(0, kBarRow, bar.substr(0, 6), "KKIIII", {{'K', {15, 1}}, {'I', {1, 0}}}),
            bar.substr(0, 6));
}

// ---------------------------------------------------------------- bar

struct Segment {
  // The bar is described in pieces of one colour each. Text and Mask below join the same pieces,
  // so the two stay in step when a piece is changed.
  char paint;  // K key name, I command name or filler
  std::string text;
};

std::string Text(const std::vector<Segment>& bar) {
  std::string s;
  for (const Segment& g : bar) s += g.text;
  return s;
}
// Counts cells, not bytes: "←┘" is six bytes in UTF-8 but two cells, so a mask built from
// text.size() would drift to the right behind each arrow.
std::string Mask(const std::vector<Segment>& bar) {
  std::string s;
  for (const Segment& g : bar) s += std::string(model::Cp866(g.text).length, g.paint);
  return s;
}

// Only the F7 command varies, Show or Hide, as the block is hidden or shown. The blank at the end
// fills column 79, which the texts leave over.
std::vector<Segment> AltMenu(const char* f7) {
  return {{'K', "ALT+"},
          {'K', "F1"},
          {'I', "Help"},
          {'K', "F2"},
          {'I', "Save"},
          {'K', "F3"},
          {'I', "Load"},
          {'K', "F4"},
          {'I', "Begin"},
          {'K', "F5"},
          {'I', "End"},
          {'K', "F6"},
          {'I', "Set trite&timbre"},
          {'K', "F7"},
          {'I', f7},
          {'K', "F8"},
          {'I', "Copy"},
          {'K', "F9"},
          {'I', "Run "},
          {'K', "F10"},
          {'I', "Delete"},
          {'I', " "}};
}

TEST(Bar, EveryVariantShowsItsTextsAndCoversTheWholeRow) {
  // The pieces of each case must fill the whole row, blanks included. The texts are compared
  // letter for letter, so a change to a bar in the program needs the same change here.
  struct Case {
    uint8_t kind;
    bool block_shown;
    std::vector<Segment> bar;
  };
  const std::vector<Case> cases = {
      {kMainMenu, false, {{'K', "F1"}, {'I', "Help"},    {'K', "F2"},  {'I', "Save"},
                          {'K', "F3"}, {'I', "Load"},    {'K', "F4"},  {'I', "RunTo"},
                          {'K', "F5"}, {'I', "Trait"},   {'K', "F6"},  {'I', "Set trait&timbre"},
                          {'K', "F7"}, {'I', "Timbre"},  {'K', "F8"},  {'I', "Step"},
                          {'K', "F9"}, {'I', "RunFrom"}, {'K', "F10"}, {'I', "Quit"}}},
      {kAltMenu, false, AltMenu("Show")},
      {kAltMenu, true, AltMenu("Hide")},
      {kCtrlMenu,
       false,
       {{'K', "CTRL+"},   {'K', "F1"}, {'I', "Help"},   {'K', "F2"}, {'I', "Print"},  {'K', "F3"},
        {'I', "Clear"},   {'K', "F4"}, {'I', "*.COM"},  {'K', "F9"}, {'I', "Run "},   {'K', "←"},
        {'I', "Shorter"}, {'K', "→"},  {'I', "Longer"}, {'K', "↑"},  {'I', "Higher"}, {'K', "↓"},
        {'I', "Lower"},   {'K', "+"},  {'I', "Faster"}, {'K', "-"},  {'I', "Slower"}}},
      {kPlaybackPrompt,
       false,
       {{'I', Blanks(22)}, {'K', "Нажмите любую клавишу для прерывания"}, {'I', Blanks(22)}}},
      {kHelpIndexPrompt,
       false,
       {{'I', Blanks(4)},
        {'K', "F1"},
        {'I', "Help on Help"},
        {'K', "←┘"},
        {'I', "View page"},
        {'K', "Home, End, ↑, ↓ "},
        {'I', "Choose item"},
        {'K', "F10 or Esc"},
        {'I', "Leave help    "}}},
      {kHelpPagePrompt,
       false,
       {{'K', "F1"},
        {'I', "Help on Help"},
        {'K', "PgUp"},
        {'I', "Previous page"},
        {'K', "PgDn"},
        {'I', "Next page"},
        {'K', "Esc"},
        {'I', "To general index"},
        {'K', "F10"},
        {'I', "Leave help "},
        {'I', Blanks(3)}}},
      {kConfirmPrompt,
       false,
       {{'I', Blanks(27)},
        {'K', "←┘ or Y"},
        {'I', " Yes"},
        {'K', " N"},
        {'I', " No"},
        {'K', "Esc"},
        {'I', "Cancel"},
        {'I', Blanks(28)}}},
      {kRetryPrompt,
       false,
       {{'I', Blanks(28)},
        {'K', "←┘"},
        {'I', "Retry"},
        {'K', "Esc"},
        {'I', "Cancel"},
        {'I', Blanks(36)}}},
      {kNameEntryPrompt,
       false,
       {{'I', Blanks(22)},
        {'K', "←┘"},
        {'I', "Enter name"},
        {'K', "← →"},
        {'I', "Move cursor"},
        {'K', "Esc"},
        {'I', "Cancel"},
        {'I', Blanks(23)}}},
  };
  for (const Case& c : cases) {
    const std::string text = Text(c.bar), mask = Mask(c.bar);
    // The mask has one letter per cell, so 80 means that the expected bar reaches the last column.
    // A shorter one would leave cells of the row unread.
    ASSERT_EQ(mask.size(), 80u) << text;
    for (bool soiled : {false, true}) {
      Editor ed;
      // Has to be set before the bar is drawn, since the Alt menu picks its F7 text then.
      ed.e().BlockShown = c.block_shown;
      // Over the longest bar, and over cells no bar ever leaves.
      if (soiled) ed.Soil(kBarRow);
      ShowBar(ed.p, c.kind);
      EXPECT_EQ(ed.p.ui.bar_kind, c.kind);
      EXPECT_EQ(
          ed.Read(0, kBarRow, text, mask, {{'K', ed.c().KeyCapColours}, {'I', ed.c().ItemColours}}),
          text)
          << "bar " << int(c.kind) << (soiled ? " over a soiled row" : " over the main menu");
    }
  }
}

TEST(Bar, AnyOtherKindDrawsNothing) {
  Editor ed;
  // A copy of all planes, so a change anywhere on the screen counts and not just one in the bar's
  // row.
  const auto before = ed.m.video().planes;
  ShowBar(ed.p, 10);  // no bar has this number
  EXPECT_TRUE(ed.m.video().planes == before);
}

TEST(Bar, TheMenusRecordWhereEachItemBeginsAndItsKey) {
  using Table = std::array<MenuEntry, 11>;
  // Each entry gives the column where an item begins, at its key name, and the key's code. The
  // Ctrl menu fills all 11 entries. The other two have ten items, and their last entry holds the
  // column behind the tenth with its code repeated: F10 begins at 73 in the main menu and
  // "F10Quit" ends before 80.
  struct Case {
    uint8_t kind;
    Table table;
  } cases[] = {
      {kMainMenu,
       {{{0, 0x3B},
         {6, 0x3C},
         {12, 0x3D},
         {18, 0x3E},
         {25, 0x3F},
         {32, 0x40},
         {50, 0x41},
         {58, 0x42},
         {64, 0x43},
         {73, 0x44},
         {80, 0x44}}}},
      {kAltMenu,
       {{{4, 0x68},
         {10, 0x69},
         {16, 0x6A},
         {22, 0x6B},
         {29, 0x6C},
         {34, 0x6D},
         {52, 0x6E},
         {58, 0x6F},
         {64, 0x70},
         {70, 0x71},
         {79, 0x71}}}},
      {kCtrlMenu,
       {{{5, 0x5E},
         {11, 0x5F},
         {18, 0x60},
         {25, 0x61},
         {32, 0x66},
         {38, 0x73},
         {46, 0x74},
         {53, 0x8D},
         {60, 0x91},
         {66, 0x90},
         {73, 0x8E}}}},
  };
  // Returns the entries that differ as text, or "" when the tables agree, so a failure names the
  // wrong columns and codes.
  auto same = [](const Table& a, const Table& b) {
    std::string diff;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].column != b[i].column || a[i].code != b[i].code)
        diff += " entry " + std::to_string(i) + " is " + std::to_string(a[i].column) + "/" +
                std::to_string(a[i].code) + ", wanted " + std::to_string(b[i].column) + "/" +
                std::to_string(b[i].code) + ";";
    return diff;
  };
  for (const auto& c : cases) {
    Editor ed;
    // From another menu, so that every entry must be rewritten.
    ShowBar(ed.p, c.kind == kCtrlMenu ? kAltMenu : kCtrlMenu);
    ShowBar(ed.p, c.kind);
    EXPECT_EQ(same(ed.p.ui.MenuHitTable, c.table), "") << "menu " << int(c.kind);
    // The prompts leave the table to the last menu.
    for (uint8_t prompt = kPlaybackPrompt; prompt <= kNameEntryPrompt; ++prompt)
      ShowBar(ed.p, prompt);
    EXPECT_EQ(same(ed.p.ui.MenuHitTable, c.table), "") << "after the prompts, menu " << int(c.kind);
  }
}

TEST(Bar, TheMainLoopShowsTheMenuOfTheKeysHeldOnItsNextPass) {
  // The steps share one editor, so each menu has to replace the one before it. With Alt and Ctrl
  // both down the Ctrl menu shows, and letting go of Ctrl alone brings the Alt menu back.
  struct Step {
    uint8_t flags;
    uint8_t kind;
    const char* starts;
    const char* mask;
  } steps[] = {
      {platform::shift::kAlt, kAltMenu, "ALT+F1Help", "KKKKKKIIII"},
      {platform::shift::kAlt | platform::shift::kCtrl, kCtrlMenu, "CTRL+F1Help", "KKKKKKKIIII"},
      {platform::shift::kAlt, kAltMenu, "ALT+F1Help", "KKKKKKIIII"},
      {0, kMainMenu, "F1HelpF2Save", "KKIIIIKKIIII"},
      {platform::shift::kCtrl, kCtrlMenu, "CTRL+F1Help", "KKKKKKKIIII"},
      {platform::shift::kLeftShift, kMainMenu, "F1HelpF2Save", "KKIIIIKKIIII"},
  };
  Editor ed;
  for (const auto& s : steps) {
    ed.m.bda()[platform::bda::kShiftFlags] = s.flags;
    shell::RunPass(ed.p);
    EXPECT_EQ(ed.p.ui.bar_kind, s.kind) << int(s.flags);
    EXPECT_EQ(ed.Read(0, kBarRow, s.starts, s.mask,
                      {{'K', ed.c().KeyCapColours}, {'I', ed.c().ItemColours}}),
              s.starts)
        << int(s.flags);
  }
  // And with the real keys.
  ed.m.bda()[platform::bda::kShiftFlags] = 0;
  ed.Run("press LAlt\nwait 30\n");
  EXPECT_EQ(ed.p.ui.bar_kind, kAltMenu);
  // Alt is still held here, so the Ctrl menu must win over it just as it does with the flags set
  // by hand.
  ed.Run("press LCtrl\nwait 30\n");
  EXPECT_EQ(ed.p.ui.bar_kind, kCtrlMenu);
  ed.Run("release LAlt\nrelease LCtrl\nwait 30\n");
  EXPECT_EQ(ed.p.ui.bar_kind, kMainMenu);
  EXPECT_EQ(ed.Read(0, kBarRow, "F1Help", "KKIIII",
                    {{'K', ed.c().KeyCapColours}, {'I', ed.c().ItemColours}}),
            "F1Help");
}

TEST(Bar, TheRightButtonOverTheBarShowsTheChosenMenu) {
  // The button counts from y 325, 16 lines above the row where the bar is drawn, and 324 is just
  // outside. AltMenuChoice picks the Ctrl menu when true and the Alt menu when false; in cursor
  // mode, or with the button up, the main menu stays.
  struct Case {
    bool cursor_mode, right_down;
    int y;
    bool ctrl_choice;
    uint8_t kind;
  } cases[] = {
      {false, true, 325, false, kAltMenu},  {false, true, 349, true, kCtrlMenu},
      {false, true, 324, false, kMainMenu}, {false, false, 340, false, kMainMenu},
      {true, true, 340, false, kMainMenu},
  };
  for (const auto& c : cases) {
    Editor ed;
    // The state is filled in by hand, and one pass then has to choose the bar from it with no
    // mouse event in between.
    entry::MouseState& mouse = ed.p.mouse;
    mouse.MousePresent = true;
    mouse.CursorMode = c.cursor_mode;
    mouse.RightDown = c.right_down;
    mouse.PointerX = 300;
    mouse.PointerY = c.y;
    mouse.AltMenuChoice = c.ctrl_choice;
    shell::RunPass(ed.p);
    EXPECT_EQ(ed.p.ui.bar_kind, c.kind) << "y " << c.y;
  }
}

// Drawing under a shown pointer must not leave the old picture in the
// pointer's save-under: when the pointer moves on, the new picture shows.
TEST(UiPointer, StaysShownAndLeavesTheNewPictureBehindWhenItMoves) {
  // Each pointer position lies inside what is then drawn: y 343 is in the bar's row at 341, and x
  // 380 falls within the octave label's columns 45 to 56, pixels 360 to 455.
  struct Case {
    int x, y;
    void (*draw)(Program&);
    int row;
    const char* text;
    const char* mask;
  } cases[] = {
      {200, 343, [](Program& p) { ShowBar(p, kAltMenu); }, kBarRow,
       "ALT+F1HelpF2SaveF3LoadF4BeginF5EndF6Set trite&timbre",
       "KKKKKKIIIIKKIIIIKKIIIIKKIIIIIKKIIIKKIIIIIIIIIIIIIIII"},
      {380, 270,
       [](Program& p) {
         // ShowOctave takes the octave from InputOctave, so the old one must be drawn unmarked
         // before the number changes; the other way round octave 3 would keep its mark.
         ShowOctave(p, false);
         p.editor.InputOctave = 4;
         ShowOctave(p, true);
       },
       kLabelRow, "←Z Вторая X→", "C"},
  };
  for (const auto& c : cases) {
    Editor ed;
    entry::MouseState& mouse = ed.p.mouse;
    mouse.MousePresent = true;
    mouse.PointerShown = true;
    mouse.PointerX = c.x;
    mouse.PointerY = c.y;
    // Puts the pointer on the old picture, so its save-under holds pixels that the drawing is
    // about to replace.
    graphics::GrShowPointer(ed.p.graphics, c.x, c.y, ed.c().PointerColours);
    c.draw(ed.p);
    EXPECT_TRUE(mouse.PointerShown) << c.text;
    EXPECT_FALSE(ed.p.graphics.pointer.hidden) << c.text << ": the pointer is shown again";
    // Hiding the pointer puts the saved pixels back. Had the drawing left the old save-under in
    // place, a patch of the old picture would now break the text read below.
    entry::HidePointer(ed.p);
    const int column = c.row == kBarRow ? 0 : 45;
    EXPECT_EQ(ed.Read(column, c.row, c.text, c.mask,
                      {{'K', ed.c().KeyCapColours},
                       {'I', ed.c().ItemColours},
                       {'C', ed.c().CurrentOctaveColours}}),
              c.text);
  }
}

// ---------------------------------------------------------------- piano

constexpr int kFrameX[6] = {15, 127, 239, 351, 463, 575};

struct OctaveName {
  const char* name;
  int column;  // of the bare name
};
constexpr OctaveName kNames[5] = {
    {"Большая", 5}, {"Малая", 20}, {"Первая", 34}, {"Вторая", 48}, {"Третья", 62}};

struct Marked {
  const char* label;
  int column;
};
// The end octaves lack the arrow to a neighbour that does not exist: the first has no "←Z" and the
// last no "X→". Marks widen the label, so it mostly begins further left than the bare name.
constexpr Marked kMarked[5] = {{"Большая X→", 4},
                               {"←Z Малая X→", 17},
                               {"←Z Первая X→", 31},
                               {"←Z Вторая X→", 45},
                               {"←Z Третья", 60}};

// The character columns at which the labels of the keys the octave plays
// start: white-key labels, then black-key labels.
std::vector<std::pair<int, bool>> LabelCells(int octave) {
  // An octave is 112 pixels, or 14 columns, wide. For octave 3 this gives 239 / 8 - 5 = 24; for
  // octave 1 it gives -4, so some labels fall off the picture and the caller has to drop them.
  const int p = (112 * (octave - 1) + 15) / 8 - 5;
  std::vector<std::pair<int, bool>> cells;
  // Fourteen white-key labels two columns apart come first, then nine black-key labels. The caller
  // relies on this order when it takes entries 0 and 13 as the first and last white keys.
  for (int i = 0; i <= 26; i += 2) cells.emplace_back(p + i, true);
  for (int i : {1, 3, 7, 9, 13, 15, 17, 21, 23}) cells.emplace_back(p + i, false);
  return cells;
}

// Every look of the piano picture the octave keys can reach, on either display.
TEST(Piano, TheCurrentOctaveIsMarkedAndOnlyItsKeysAreLabelled) {
  // Octaves 3 and 4 and the ends are reached by different ways. "X Z" and "Z X" come back to
  // octave 3, where anything left by the octave in between would show.
  struct Case {
    int octave;
    const char* keys;  // from octave 3
  } cases[] = {{3, ""}, {4, "X"}, {5, "X X"}, {2, "Z"}, {1, "Z Z"}, {3, "X Z"}, {3, "Z X"}};
  for (bool mono : {false, true}) {
    for (const auto& c : cases) {
      Editor ed({.mono = mono});
      if (*c.keys) ed.Run(std::string("tap ") + c.keys + "\nwait 30\n");
      ASSERT_EQ(ed.e().InputOctave, c.octave);
      const std::string where = std::string(mono ? "monochrome" : "colour") + ", octave " +
                                std::to_string(c.octave) + " after '" + c.keys + "'";
      const model::Colours& k = ed.c();
      // The frame colours are given as numbers for each display, since the frame is checked by one
      // pixel of its lower part and not by text.
      const int current_frame = mono ? 15 : 7, plain_frame = mono ? 1 : 8;

      // Names: the current one marked, the others bare, each centred.
      std::vector<std::pair<int, int>> label_spans;
      for (int n = 1; n <= 5; ++n) {
        const bool current = n == c.octave;
        const std::string label = current ? kMarked[n - 1].label : kNames[n - 1].name;
        const int column = current ? kMarked[n - 1].column : kNames[n - 1].column;
        const model::ColourPair pair = current ? k.CurrentOctaveColours : k.OctaveColours;
        EXPECT_EQ(ed.Read(column, kLabelRow, label, "N", {{'N', pair}}), label) << where;
        // Keeps the first and last pixel of each label, both inclusive: "Малая" at column 20
        // covers 160 to 199. The length is counted in cells, not in UTF-8 bytes.
        label_spans.emplace_back(column * 8, (column + model::Cp866(label).length) * 8 - 1);
        EXPECT_EQ(ed.Pixel(kFrameX[n - 1] + 40, 335), current ? current_frame : plain_frame)
            << where << ", frame " << n;
      }
      // Around the names nothing: no mark left by an octave that was current.
      std::string stray;
      // Pixels outside the spans must have colour 0. This catches an arrow left standing when an
      // octave loses its mark, which reading the shorter bare name would miss.
      for (int y = kLabelRow; y < kLabelRow + 7; ++y)
        for (int x = 0; x < 640; ++x) {
          bool in_label = false;
          for (auto [from, to] : label_spans) in_label |= x >= from && x <= to;
          if (!in_label && ed.Pixel(x, y) != 0)
            stray += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
      EXPECT_EQ(stray, "") << where;

      // Key labels: where the octave's keys lie in columns 2-74, and nowhere
      // else, in the rows above the black keys and below the white ones.
      std::vector<std::pair<int, int>> allowed;
      for (auto [column, white] : LabelCells(c.octave)) {
        // At the end octaves part of the labels lie off the picture: in octave 1 they begin at
        // column -4, so those before column 2 are not expected. In octave 5 they run to column 78
        // and stop counting after 74.
        if (column < 2 || column > 74) continue;
        // The first and last white-key labels are two cells wide and start on a cell; the others
        // are one cell wide and start 4 pixels in. In octave 3 column 24 covers pixels 192 to 207,
        // and column 26 covers 212 to 219.
        const bool wide = white && (column == LabelCells(c.octave)[0].first ||
                                    column == LabelCells(c.octave)[13].first);
        const int from = wide ? column * 8 : column * 8 + 4, to = from + (wide ? 15 : 7);
        allowed.emplace_back(from, to);
        const int top = white ? 324 : 280;
        int inked = 0;
        // Only some ink in the label's colour is asked for, not its shape; the scan below makes
        // sure that there is none elsewhere.
        for (int y = top; y < top + 8; ++y)
          for (int x = from; x <= to; ++x) inked += ed.Pixel(x, y) == k.KeyLabelColour;
        EXPECT_GT(inked, 0) << where << ", no label at column " << column;
      }
      stray.clear();
      for (int top : {280, 324})
        for (int y = top; y < top + 8; ++y)
          for (int x = 0; x < 640; ++x) {
            // The columns of the frames' upright lines are allowed as well, since these cross the
            // label rows and may have the label colour.
            bool ok = false;
            for (auto [from, to] : allowed) ok |= x >= from && x <= to;
            for (int fx : kFrameX) ok |= x == fx;
            if (!ok && ed.Pixel(x, y) == k.KeyLabelColour)
              stray += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
          }
      EXPECT_EQ(stray, "") << where << ": label ink outside the octave's labels";
    }
  }
}

TEST(Piano, NoOctaveBeyondTheEndsChangesOrRedrawsAnything) {
  struct Case {
    // Two taps from octave 3 reach an end, and one more must change nothing. Capital and small
    // letters are both tried.
    const char* to_end;
    const char* beyond;
    int octave;
  } cases[] = {{"Z Z", "Z", 1}, {"X X", "X", 5}, {"Z Z", "z", 1}, {"X X", "x", 5}};
  for (const auto& c : cases) {
    Editor ed;
    ed.Run(std::string("tap ") + c.to_end + "\nwait 30\n");
    ASSERT_EQ(ed.e().InputOctave, c.octave);
    // Comparing all planes shows that neither the names nor the key labels changed; the octave
    // number alone would not tell.
    const auto before = ed.m.video().planes;
    ed.Run(std::string("tap ") + c.beyond + "\nwait 30\n");
    EXPECT_EQ(ed.e().InputOctave, c.octave) << c.beyond;
    EXPECT_TRUE(ed.m.video().planes == before) << c.beyond << " in octave " << c.octave;
    EXPECT_FALSE(ed.e().Modified);
  }
}

// A point inside key `pitch` that no neighbour covers.
std::pair<int, int> KeyProbe(int pitch) {
  // Offsets in columns of 8 pixels; 5 is skipped because no black key stands between semitones 4
  // and 5. Pitch 25 is octave 2, semitone 0, so x is 8 * (2 + 28) = 240 and the white key is
  // probed at (247, 300); pitch 26 is black and probed at (256, 295).
  constexpr int kOffset[12] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12};
  const int octave = (pitch - 1) / 12, semitone = (pitch - 1) % 12;
  const int x = 8 * (2 + 14 * octave + kOffset[semitone]);
  const bool black =
      semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
  return black ? std::pair{x + 8, 295} : std::pair{x + 7, 300};
}
// Pitches count from 1, so 1 is taken off before the remainder: pitch 2 is semitone 1, a black
// key, and pitch 13 is semitone 0 again.
bool Black(int pitch) {
  const int s = (pitch - 1) % 12;
  return s == 1 || s == 3 || s == 6 || s == 8 || s == 10;
}

TEST(Piano, KeysRestInTheirColoursAndASoundingKeyShowsWhileHeld) {
  Editor ed;
  const model::Colours& k = ed.c();
  for (int pitch = 1; pitch <= 63; ++pitch) {
    const auto [x, y] = KeyProbe(pitch);
    // A pair colours both kinds of key: its background is for the black ones and its foreground
    // for the white ones. The pressed pair is read the same way below.
    EXPECT_EQ(ed.Pixel(x, y), Black(pitch) ? k.KeyColours.background : k.KeyColours.foreground)
        << "key " << pitch << " at rest";
  }
  // The cases take in white and black keys in different octaves. Space enters a rest, pitch 0,
  // which matches no key, so the whole piano must stay at rest while it is held.
  struct Case {
    const char* key;
    int pitch;
  } cases[] = {{"E", 25}, {"4", 26}, {"Tab", 20}, {"Enter", 42}, {"Space", 0}};
  for (const auto& c : cases) {
    ed.Run(std::string("press ") + c.key + "\nwait 80\n");
    // All 63 keys are probed, not just the one held, so a neighbour coloured by mistake or a key
    // left lit by the case before shows too.
    for (int pitch = 1; pitch <= 63; ++pitch) {
      const auto [x, y] = KeyProbe(pitch);
      const model::ColourPair pair = pitch == c.pitch ? k.PressedKeyColours : k.KeyColours;
      EXPECT_EQ(ed.Pixel(x, y), Black(pitch) ? pair.background : pair.foreground)
          << c.key << " held, key " << pitch;
    }
    ed.Run(std::string("release ") + c.key + "\nwait 80\n");
    // A rest has no key to probe, so key 1 stands in for it and must still be in its resting
    // colour.
    const auto [x, y] = KeyProbe(c.pitch == 0 ? 1 : c.pitch);
    const int pitch = c.pitch == 0 ? 1 : c.pitch;
    EXPECT_EQ(ed.Pixel(x, y), Black(pitch) ? k.KeyColours.background : k.KeyColours.foreground)
        << c.key << " released";
  }
}

}  // namespace
}  // namespace ui
