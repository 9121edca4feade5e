// The pointer picture's draw and erase, shared with GrMarkKey.
#pragma once

#include "graphics.h"

namespace graphics::detail {

// Takes a save-under and paints the recorded shape at the recorded place.
void DrawPointer(Driver& d);
// Puts the save-under back (after a retrace wait) unless already hidden.
void ErasePointer(Driver& d);

}  // namespace graphics::detail
