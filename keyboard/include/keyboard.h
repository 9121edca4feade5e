// The editor's way to the keyboard besides its keyboard hook: keys as a
// stream of single codes (an extended key is 0, then its code), the
// modifier tests, and putting a key into the BIOS ring as if typed.
#pragma once

#include <cstdint>

#include "platform.h"

namespace keyboard {

struct KeyboardUnit {
  uint8_t pending = 0;  // the extended code still to be read; 0 = none
};

uint8_t ReadKey(platform::Machine& m, KeyboardUnit& k);
bool KeyPressed(platform::Machine& m, KeyboardUnit& k);
void FlushKeyboard(platform::Machine& m, KeyboardUnit& k);
bool CtrlHeld(platform::Machine& m);
bool AltHeld(platform::Machine& m);
bool ShiftHeld(platform::Machine& m);
// Appends (ch, code) to the BIOS ring; a full ring loses its newest key to it.
void StuffKey(platform::Machine& m, uint8_t ch, uint8_t code);

}  // namespace keyboard
