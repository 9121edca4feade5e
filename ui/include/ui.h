// The status lines, the menu and prompt bar, and the piano picture.
#pragma once

#include <array>
#include <cstdint>

#include "model.h"

struct Program;

namespace ui {

// The shared text position: column in 8-pixel cells, top pixel row.
struct TextPos {
  int16_t column = 0;
  int16_t row = 0;
};

enum BarKind : uint8_t {
  kMainMenu = 0,
  kAltMenu = 1,
  kCtrlMenu = 2,
  kPlaybackPrompt = 3,
  kHelpIndexPrompt = 4,
  kHelpPagePrompt = 5,
  kConfirmPrompt = 6,
  kRetryPrompt = 7,
  kNameEntryPrompt = 8,
  kNoBar = 0xFF,
};

// Where each item of the last menu drawn begins and which key it stands for.
struct MenuEntry {
  int16_t column = 0;
  uint8_t code = 0;
};

struct UiState {
  TextPos pos;
  int16_t trait_column = 14;  // where the modes line's trait value starts
  // The trait last written into that field, and the video generation right
  // after it was written.
  uint8_t trait_shown = 0xFF;
  uint64_t trait_drawn_at = 0;
  uint8_t bar_kind = kNoBar;  // the bar now shown
  std::array<MenuEntry, 11> MenuHitTable{};
};

inline constexpr int kNoteLineRow = 0;
inline constexpr int kModesLineRow = 257;
inline constexpr int kBarRow = 341;

// Draws `text` at the text position and moves the position on.
void PutText(Program& p, const model::Text& text, const model::ColourPair& colours);

void ShowNoteLine(Program& p);
void ShowModesLine(Program& p);
// The effective trait's name alone, in the modes line's trait field; not
// written again while the screen is untouched since it was.
void ShowTraitField(Program& p);

void ShowBar(Program& p, uint8_t kind);
// The bar the main loop wants now: by Ctrl, Alt, or the mouse's right button
// over the bar.
uint8_t WantedBar(Program& p);

// Octave InputOctave: plain, or marked as the one the keyboard plays.
void ShowOctave(Program& p, bool current);
// Frames, names and the 63 keys at rest, as start-up first draws them.
void DrawPiano(Program& p);

}  // namespace ui
