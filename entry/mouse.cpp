#include "entry.h"
#include "graphics.h"
#include "program.h"

namespace entry {

bool HidePointer(Program& p) {
  if (!p.mouse.MousePresent) return false;
  platform::InterruptsOff off(p.machine);
  const bool was = p.mouse.PointerShown;
  p.mouse.PointerShown = false;
  graphics::GrHidePointer(p.graphics);
  return was;
}

void RestorePointer(Program& p, bool was_shown) {
  if (!p.mouse.MousePresent) return;
  platform::InterruptsOff off(p.machine);
  p.mouse.PointerShown = was_shown;
  if (was_shown)
    graphics::GrShowPointer(p.graphics, p.mouse.PointerX, p.mouse.PointerY,
                            p.colours.PointerColours);
}

}  // namespace entry
