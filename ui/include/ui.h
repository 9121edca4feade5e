// The status lines, the menu and prompt bar, and the piano picture.
#pragma once

#include <cstdint>

#include "program.h"

namespace ui {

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
  kAnyKeyPrompt = 9,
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
