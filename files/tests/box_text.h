// What the modal box on screen says, for the tests of file commands.
#pragma once

#include "graphics.h"
#include "model.h"
#include "platform.h"
#include "program.h"

namespace files::box_text {

// Whether the box's text line shows `message` in `colours`, drawn as the
// box draws it, cell for cell.
inline bool Shows(const platform::VideoMemory& shown, const Program& p,
                  const model::ColourPair& colours, const model::Text& message) {
  const int column = (80 - (message.length + 4)) / 2 + 2, row = p.files.BoxBottom - 18;
  platform::Machine m;
  graphics::Driver d(m);
  graphics::GrSetMode(d, 1);
  graphics::GrText(d, column, row, colours, message);
  for (int y = row; y < row + 8; ++y)
    for (int x = 8 * column; x < 8 * (column + message.length); ++x)
      if (graphics::PixelColour(shown, x, y) != graphics::PixelColour(m.video(), x, y))
        return false;
  return true;
}

}  // namespace files::box_text
