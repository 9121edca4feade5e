/*
 * Reads, tests and stuffs keys over the BIOS key ring. KeyboardUnit holds the second half of an
 * extended key between two ReadKey calls, so one unit must serve all reads of a machine.
 */
#include "keyboard.h"

namespace keyboard {

using platform::bda::kKeyBuffer;
using platform::bda::kKeyHead;
using platform::bda::kKeyTail;

uint8_t ReadKey(platform::Machine& m, KeyboardUnit& k) {
  if (k.pending != 0) {
    const uint8_t code = k.pending;
    k.pending = 0;
    return code;
  }
  const uint16_t key = m.BiosReadKey();
  const auto ch = static_cast<uint8_t>(key);
  // The character is the low byte and the code the high one: 0x3B00 returns 0 now and 0x3B on the
  // next call.
  if (ch == 0) k.pending = static_cast<uint8_t>(key >> 8);
  return ch;
}

bool KeyPressed(platform::Machine& m, KeyboardUnit& k) {
  return k.pending != 0 || m.BiosPeekKey() >= 0;
}

void FlushKeyboard(platform::Machine& m, KeyboardUnit& k) {
  k.pending = 0;
  while (m.BiosPeekKey() >= 0) m.BiosReadKey();
}

bool CtrlHeld(platform::Machine& m) {
  return (m.bda()[platform::bda::kShiftFlags] & platform::shift::kCtrl) ||
         (m.bda()[platform::bda::kShiftFlags2] & platform::shift::kLeftCtrlDown);
}

bool AltHeld(platform::Machine& m) {
  return (m.bda()[platform::bda::kShiftFlags] & platform::shift::kAlt) ||
         (m.bda()[platform::bda::kShiftFlags2] & platform::shift::kLeftAltDown);
}

bool ShiftHeld(platform::Machine& m) {
  return m.bda()[platform::bda::kShiftFlags] &
         (platform::shift::kRightShift | platform::shift::kLeftShift);
}

void StuffKey(platform::Machine& m, uint8_t ch, uint8_t code) {
  // Keeps a keyboard interrupt from moving the tail between the reads and the writes below.
  platform::InterruptsOff off(m);
  // In bytes, two a key: 30 is fifteen keys, and -2 is the same fullness with the tail wrapped
  // round.
  const int d = m.BdaWord(kKeyTail) - m.BdaWord(kKeyHead);
  if (d == -2 || d == 30) {
    // Full: the newest key gives its slot to this one.
    uint16_t tail = static_cast<uint16_t>(m.BdaWord(kKeyTail) - 2);
    if (tail == kKeyBuffer - 2) tail = platform::bda::kKeyBufferEnd - 2;
    m.SetBdaWord(kKeyTail, tail);
  }
  const uint16_t tail = m.BdaWord(kKeyTail);
  m.bda()[tail] = ch;
  m.bda()[tail + 1] = code;
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next == platform::bda::kKeyBufferEnd) next = kKeyBuffer;
  m.SetBdaWord(kKeyTail, next);
}

}  // namespace keyboard
