/*
 * Paints the note line, the modes line, the bottom bar and the piano's octave frames from the
 * state in Program. A line of text is built by one At call and then a run of PutText calls in
 * screen order, since PutText writes at the shared position p.ui.pos and moves it right. The menus
 * are lists of pieces, and drawing one also fills MenuHitTable with the column where each key
 * label begins. WantedBar chooses a menu from the held keys and the mouse; ShowBar draws the kind
 * it is given and records it. ShowModesLine has to run before ShowTraitField, which redraws one
 * field at the column stored there.
 */
#include "ui.h"

#include <cstdio>

#include "entry.h"
#include "graphics.h"
#include "keyboard.h"
#include "scan_codes.h"

namespace ui {

namespace {

using model::Cp866;
using model::Text;
namespace ext = platform::ext;

// ---------------------------------------------------------------- texts

constexpr Text kNoteCaption = Cp866("НОТА:");
constexpr Text kBar = Cp866("│");
constexpr Text kRest = Cp866("    Пауза    ");
constexpr Text kOctaveCaption = Cp866(" окт.");
constexpr Text kDurationCaption = Cp866("│Длит.:");
constexpr Text kTraitCaption = Cp866("│Штрих:");
constexpr Text kTimbreCaption = Cp866("│Тембр:");
// Indexed by the note's tempo shift plus one, so -1, 0 and 1 pick falling, steady and rising. The
// three texts are equally long, so a new one fully covers the old.
constexpr std::array<Text, 3> kTempoShift = {Cp866("Темп падает"), Cp866("Темп пост-й"),
                                             Cp866("Темп растет")};

constexpr Text kModesCaption = Cp866("РЕЖИМЫ:");
constexpr Text kTempoCaption = Cp866("│Нач.темп:");
constexpr Text kQuartersPerMinute = Cp866("четв/м");
// Indexed by InsertMode. The leading blank makes both texts seven cells wide, so neither leaves a
// letter of the other behind.
constexpr std::array<Text, 2> kInputModes = {Cp866(" Замена"), Cp866("Вставка")};

// A tempo name and the highest tempo, inclusive, that still bears it.
struct TempoName {
  int up_to;
  Text name;
};
// Must stay in ascending order, because ShowModesLine takes the first row whose limit is not below
// the tempo: 60 passes 35 and 50 and stops at 67, Largetto. Each name is padded to 13 cells so
// that the input mode after it keeps its column when the name changes.
constexpr TempoName kTempoNames[] = {
    {35, Cp866("(Molto largo)")},  {50, Cp866("  (Largo)    ")},  {67, Cp866(" (Largetto)  ")},
    {84, Cp866("   (Lenta)   ")},  {108, Cp866("   (Adagio)  ")}, {118, Cp866(" (Adagietto) ")},
    {131, Cp866("  (Andante)  ")}, {144, Cp866("  (Moderato) ")}, {165, Cp866("  (Allegro)  ")},
    {200, Cp866("   (Presto)  ")}, {255, Cp866("(Prestissimo)")},
};

// Right-aligns the number in `width` cells, then turns the leading blanks into `pad`: 7 with width
// 4 and '0' gives 0007. The buffer has room for seven characters and the terminator.
Text Digits(int value, int width, char pad) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%*d", width, value);
  Text t = model::RawText(buffer);
  for (int i = 0; i < t.length && t.chars[i] == ' '; ++i) t.chars[i] = pad;
  return t;
}

void At(Program& p, int column, int row) {
  p.ui.pos.column = static_cast<int16_t>(column);
  p.ui.pos.row = static_cast<int16_t>(row);
}

// ---------------------------------------------------------------- bar

// A bar is a row of texts in the key-name or the command-name colours.
enum Paint { K, I };
struct Piece {
  Paint paint;
  Text text;
  int entry = -1;  // the menu entry this piece's key label begins
  uint8_t code = 0;
};

// Zero or a negative count gives an empty text. The caller keeps n within what a Text can hold.
constexpr Text Blanks(int n) {
  Text t;
  for (int i = 0; i < n; ++i) t.chars[t.length++] = ' ';
  return t;
}

constexpr Text kEnter = Cp866("←┘");

// Paints the pieces from the current position rightwards. The caller sets the row first, and the
// pieces together should fit in 80 columns.
void Draw(Program& p, std::initializer_list<Piece> pieces) {
  for (const Piece& piece : pieces) {
    // Has to come before PutText, which moves the column on: the table needs the cell where the
    // key label starts.
    if (piece.entry >= 0) p.ui.MenuHitTable[piece.entry] = {p.ui.pos.column, piece.code};
    PutText(p, piece.text, piece.paint == K ? p.colours.KeyCapColours : p.colours.ItemColours);
  }
  // Whatever the texts leave of the row is blank, never a leftover.
  if (p.ui.pos.column < 80) PutText(p, Blanks(80 - p.ui.pos.column), p.colours.ItemColours);
}

// Slot 10 closes the table for menus of ten entries: it holds the column just past the last one
// and repeats that entry's code.
void EndEntry(Program& p, int column, uint8_t code) {
  p.ui.MenuHitTable[10] = {static_cast<int16_t>(column), code};
}

// clang-format off
void DrawBar(Program& p, uint8_t kind) {
  // The widths are counted by hand, so a changed label moves every later entry and may alter the
  // end column given to EndEntry. The prompts carry no entry numbers and leave MenuHitTable as the
  // last menu set it.
  switch (kind) {
    case kMainMenu:
      Draw(p, {{K, Cp866("F1"), 0, ext::kF1}, {I, Cp866("Help")},
               {K, Cp866("F2"), 1, ext::kF2}, {I, Cp866("Save")},
               {K, Cp866("F3"), 2, ext::kF3}, {I, Cp866("Load")},
               {K, Cp866("F4"), 3, ext::kF4}, {I, Cp866("RunTo")},
               {K, Cp866("F5"), 4, ext::kF5}, {I, Cp866("Trait")},
               {K, Cp866("F6"), 5, ext::kF6}, {I, Cp866("Set trait&timbre")},
               {K, Cp866("F7"), 6, ext::kF7}, {I, Cp866("Timbre")},
               {K, Cp866("F8"), 7, ext::kF8}, {I, Cp866("Step")},
               {K, Cp866("F9"), 8, ext::kF9}, {I, Cp866("RunFrom")},
               {K, Cp866("F10"), 9, ext::kF10}, {I, Cp866("Quit")}});
      // The pieces add up to exactly 80 cells, so F10 Quit ends at the screen edge.
      EndEntry(p, 80, ext::kF10);
      break;
    case kAltMenu:
      Draw(p, {{K, Cp866("ALT+")},
               {K, Cp866("F1"), 0, ext::kAltF1}, {I, Cp866("Help")},
               {K, Cp866("F2"), 1, ext::kAltF2}, {I, Cp866("Save")},
               {K, Cp866("F3"), 2, ext::kAltF3}, {I, Cp866("Load")},
               {K, Cp866("F4"), 3, ext::kAltF4}, {I, Cp866("Begin")},
               {K, Cp866("F5"), 4, ext::kAltF5}, {I, Cp866("End")},
               {K, Cp866("F6"), 5, ext::kAltF6}, {I, Cp866("Set trite&timbre")},
               {K, Cp866("F7"), 6, ext::kAltF7}, {I, p.editor.BlockShown ? Cp866("Hide") : Cp866("Show")},
               {K, Cp866("F8"), 7, ext::kAltF8}, {I, Cp866("Copy")},
               {K, Cp866("F9"), 8, ext::kAltF9}, {I, Cp866("Run ")},
               {K, Cp866("F10"), 9, ext::kAltF10}, {I, Cp866("Delete")}});
      // The ALT+ prefix and the ten entries take 79 cells; Draw blanks the last one, which lies
      // outside F10.
      EndEntry(p, 79, ext::kAltF10);
      break;
    case kCtrlMenu:
      Draw(p, {{K, Cp866("CTRL+")},
               {K, Cp866("F1"), 0, ext::kCtrlF1}, {I, Cp866("Help")},
               {K, Cp866("F2"), 1, ext::kCtrlF2}, {I, Cp866("Print")},
               {K, Cp866("F3"), 2, ext::kCtrlF3}, {I, Cp866("Clear")},
               {K, Cp866("F4"), 3, ext::kCtrlF4}, {I, Cp866("*.COM")},
               {K, Cp866("F9"), 4, ext::kCtrlF9}, {I, Cp866("Run ")},
               {K, Cp866("←"), 5, ext::kCtrlLeft}, {I, Cp866("Shorter")},
               {K, Cp866("→"), 6, ext::kCtrlRight}, {I, Cp866("Longer")},
               {K, Cp866("↑"), 7, ext::kCtrlUp}, {I, Cp866("Higher")},
               {K, Cp866("↓"), 8, ext::kCtrlDown}, {I, Cp866("Lower")},
               {K, Cp866("+"), 9, ext::kCtrlGrayPlus}, {I, Cp866("Faster")},
               {K, Cp866("-"), 10, ext::kCtrlGrayMinus}, {I, Cp866("Slower")}});
      break;
    case kPlaybackPrompt:
      Draw(p, {{I, Blanks(22)}, {K, Cp866("Нажмите любую клавишу для прерывания")}});
      break;
    case kAnyKeyPrompt:
      Draw(p, {{I, Blanks(29)}, {K, Cp866("Нажмите любую клавишу")}});
      break;
    case kHelpIndexPrompt:
      Draw(p, {{I, Blanks(4)}, {K, Cp866("F1")}, {I, Cp866("Help on Help")}, {K, kEnter},
               {I, Cp866("View page")}, {K, Cp866("Home, End, ↑, ↓ ")},
               {I, Cp866("Choose item")}, {K, Cp866("F10 or Esc")},
               {I, Cp866("Leave help    ")}});
      break;
    case kHelpPagePrompt:
      Draw(p, {{K, Cp866("F1")}, {I, Cp866("Help on Help")}, {K, Cp866("PgUp")},
               {I, Cp866("Previous page")}, {K, Cp866("PgDn")}, {I, Cp866("Next page")},
               {K, Cp866("Esc")}, {I, Cp866("To general index")}, {K, Cp866("F10")},
               {I, Cp866("Leave help ")}});
      break;
    case kConfirmPrompt:
      Draw(p, {{I, Blanks(27)}, {K, Cp866("←┘ or Y")}, {I, Cp866(" Yes")}, {K, Cp866(" N")},
               {I, Cp866(" No")}, {K, Cp866("Esc")}, {I, Cp866("Cancel")}});
      break;
    case kRetryPrompt:
      Draw(p, {{I, Blanks(28)}, {K, kEnter}, {I, Cp866("Retry")}, {K, Cp866("Esc")},
               {I, Cp866("Cancel")}});
      break;
    case kNameEntryPrompt:
      Draw(p, {{I, Blanks(22)}, {K, kEnter}, {I, Cp866("Enter name")}, {K, Cp866("← →")},
               {I, Cp866("Move cursor")}, {K, Cp866("Esc")}, {I, Cp866("Cancel")}});
      break;
    default:
      break;
  }
}
// clang-format on

// ---------------------------------------------------------------- piano

struct OctaveLook {
  uint16_t plain_frame, current_frame;
};

// Picks the frame colours by adapter: one pair for monochrome, another for the rest.
OctaveLook Frames(const Program& p) {
  return p.adapter_kind == graphics::kMonochromeAdapter ? OctaveLook{1, 15} : OctaveLook{8, 7};
}

constexpr Text kLeftMark = Cp866("←Z ");
constexpr Text kRightMark = Cp866(" X→");

Text Joined(const Text& a, const Text& b) {
  Text t = a;
  for (int i = 0; i < b.length; ++i) t.chars[t.length++] = b.chars[i];
  return t;
}

}  // namespace

// Nothing here wraps or clips; the position just grows by the text's length, one cell per
// character.
void PutText(Program& p, const Text& text, const model::ColourPair& colours) {
  graphics::GrText(p.graphics, p.ui.pos.column, p.ui.pos.row, colours, text);
  p.ui.pos.column = static_cast<int16_t>(p.ui.pos.column + text.length);
}

void ShowNoteLine(Program& p) {
  const model::EditorState& e = p.editor;
  const model::Colours& c = p.colours;
  At(p, 0, kNoteLineRow);
  PutText(p, kNoteCaption, c.LabelColours);
  // Cursor counts notes from 1, so 0 or a value past NoteCount means there is no note to describe.
  // The rest of the line is then blanked from column 5, just after the five-letter caption, to
  // column 79.
  if (e.Cursor == 0 || e.Cursor > e.NoteCount) {
    graphics::GrSetFillColour(p.graphics, c.ValueColours.background);
    graphics::GrFillBar(p.graphics, 5, 0, 79, 7);
    return;
  }
  PutText(p, Digits(e.Cursor, 4, '0'), c.ValueColours);
  PutText(p, kBar, c.LabelColours);
  // Pitch 0 is a rest and has no octave. Other pitches count from 1, hence the minus one: 1 and 13
  // both give name index 0.
  if (e.NotePitch == 0) {
    PutText(p, kRest, c.ValueColours);
  } else {
    PutText(p, model::NoteNames[(e.NotePitch - 1) % 12], c.ValueColours);
    PutText(p, model::OctaveNames[e.NoteOctave], c.ValueColours);
    PutText(p, kOctaveCaption, c.LabelColours);
  }
  PutText(p, kDurationCaption, c.LabelColours);
  PutText(p, model::DurationNames[e.NoteDuration], c.ValueColours);
  PutText(p, kTraitCaption, c.LabelColours);
  PutText(p, model::TraitNames[e.NoteTrait], c.ValueColours);
  PutText(p, kTimbreCaption, c.LabelColours);
  PutText(p, model::TimbreNames[e.NoteTimbre], c.ValueColours);
  PutText(p, kBar, c.LabelColours);
  PutText(p, kTempoShift[e.NoteTempoShift + 1], c.ValueColours);
}

void ShowModesLine(Program& p) {
  const model::EditorState& e = p.editor;
  const model::Colours& c = p.colours;
  At(p, 0, kModesLineRow);
  PutText(p, kModesCaption, c.LabelColours);
  PutText(p, kTraitCaption, c.LabelColours);
  // Remembered so that ShowTraitField can rewrite just this field without laying out the line
  // again.
  p.ui.trait_column = p.ui.pos.column;
  PutText(p, model::TraitNames[e.EffectiveTrait], c.ValueColours);
  PutText(p, kTimbreCaption, c.LabelColours);
  PutText(p, model::TimbreNames[e.CurrentTimbre], c.ValueColours);
  PutText(p, kTempoCaption, c.LabelColours);
  PutText(p, Digits(e.InitialTempo, 3, ' '), c.ValueColours);
  PutText(p, kQuartersPerMinute, c.LabelColours);
  // A tempo below 20 (only a file from elsewhere has one) has no name.
  if (e.InitialTempo >= 20) {
    for (const TempoName& t : kTempoNames) {
      if (e.InitialTempo <= t.up_to) {
        PutText(p, t.name, c.ValueColours);
        break;
      }
    }
  }
  PutText(p, kBar, c.LabelColours);
  PutText(p, kInputModes[e.InsertMode ? 1 : 0], c.ValueColours);
}

void ShowTraitField(Program& p) {
  // The main loop asks on every pass. Rewriting an unchanged field would
  // still count as drawing, and the host would present a frame for every
  // idle pass; so it is written only when the trait differs or anything at
  // all has been drawn since, which may have covered it.
  UiState& ui = p.ui;
  const auto& generation = p.machine.video().generation;
  if (ui.trait_shown == p.editor.EffectiveTrait && ui.trait_drawn_at == generation.load()) return;
  graphics::GrText(p.graphics, ui.trait_column, kModesLineRow, p.colours.ValueColours,
                   model::TraitNames[p.editor.EffectiveTrait]);
  ui.trait_shown = p.editor.EffectiveTrait;
  // Read after the drawing above, which itself counts as a change. A value taken earlier would
  // differ on the next pass and make the field redraw every time.
  ui.trait_drawn_at = generation.load();
}

void ShowBar(Program& p, uint8_t kind) {
  // The mouse pointer is taken off while the row is painted and put back as it was, so drawing
  // does not mix with its image.
  const bool shown = entry::HidePointer(p);
  At(p, 0, kBarRow);
  DrawBar(p, kind);
  entry::RestorePointer(p, shown);
  p.ui.bar_kind = kind;
}

uint8_t WantedBar(Program& p) {
  if (keyboard::CtrlHeld(p.machine)) return kCtrlMenu;
  if (keyboard::AltHeld(p.machine)) return kAltMenu;
  const entry::MouseState& mouse = p.mouse;
  if (mouse.MousePresent && !mouse.CursorMode && mouse.RightDown && mouse.PointerY > 324)
    return mouse.AltMenuChoice ? kCtrlMenu : kAltMenu;
  return kMainMenu;
}

// Draws the octave that InputOctave names, which must be 1 to 5. To move the highlight, call it
// with false before changing InputOctave and with true after.
void ShowOctave(Program& p, bool current) {
  const bool shown = entry::HidePointer(p);
  const int n = p.editor.InputOctave;
  Text label = model::InputOctaveNames[n - 1];
  const OctaveLook look = Frames(p);
  if (current) {
    // The arrows show where one can still go, so octave 1 gets no left mark and octave 5 no right
    // one.
    if (n > 1) label = Joined(kLeftMark, label);
    if (n < 5) label = Joined(label, kRightMark);
  }
  graphics::GrSetColour(p.graphics, current ? look.current_frame : look.plain_frame);
  // An octave is 112 pixels wide, or 14 text columns, and the first starts at pixel 15. For octave
  // 3, x0 is 239, and a six-letter label is centred from column 29 + 4 + 1 = 34.
  const int x0 = 112 * (n - 1) + 15;
  const int column = x0 / 8 + (14 - label.length) / 2 + 1;
  graphics::GrSetFillColour(p.graphics, 0);
  // The marked name of an octave that was current is longer than this one.
  if (!current) graphics::GrFillBar(p.graphics, column - 3, 268, column + label.length + 3, 275);
  graphics::GrKeyLabels(p.graphics, x0 / 8 - 5, current ? p.colours.KeyLabelColour : 0);
  graphics::GrFrame(p.graphics, x0, 275, x0 + 112, 335);
  At(p, column, 268);
  PutText(p, label, current ? p.colours.CurrentOctaveColours : p.colours.OctaveColours);
  entry::RestorePointer(p, shown);
}

// ShowOctave takes its octave from the editor state, so InputOctave is borrowed as the loop
// counter and restored afterwards. Every octave comes out unmarked; the current one needs its own
// ShowOctave call with true.
void DrawPiano(Program& p) {
  const uint8_t octave = p.editor.InputOctave;
  for (uint8_t n = 1; n <= 5; ++n) {
    p.editor.InputOctave = n;
    ShowOctave(p, false);
  }
  p.editor.InputOctave = octave;
}

}  // namespace ui
