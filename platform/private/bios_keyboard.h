// The BIOS keyboard translation, apart from the interrupt handler that uses
// it, so that its table can be checked on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace platform {

// BIOS data area bytes the keyboard handler keeps besides the shift bytes.
namespace bda {
inline constexpr uint16_t kAltKeypad = 0x19;  // Alt + keypad digits typed so far
inline constexpr uint16_t kBreakFlag = 0x71;  // bit 7: Ctrl+Break was pressed
inline constexpr uint16_t kKeyboardFlags3 = 0x96;
}  // namespace bda

namespace shift {
// more of byte 18h: which lock keys are down now (the toggles are in 17h)
inline constexpr uint8_t kSysReqDown = 0x04;
inline constexpr uint8_t kScrollLockDown = 0x10;
inline constexpr uint8_t kNumLockDown = 0x20;
inline constexpr uint8_t kCapsLockDown = 0x40;
inline constexpr uint8_t kInsertDown = 0x80;
// byte 96h, as an enhanced keyboard's BIOS keeps it
inline constexpr uint8_t kLastE1 = 0x01;
inline constexpr uint8_t kRightCtrlDown = 0x04;
inline constexpr uint8_t kRightAltDown = 0x08;
}  // namespace shift

// A key as INT 16h function 0 returns it.
struct BiosKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool operator==(const BiosKey&) const = default;
  uint16_t word() const { return static_cast<uint16_t>(scan << 8 | ch); }
};

// The key the BIOS stores for the press of `make` (E0h-prefixed when
// `extended`) under the shift byte 17h, or nothing when the key gives no code
// in that state. Shift, Ctrl, Alt and lock keys themselves, Ctrl+Break and
// Alt + keypad digits are the handler's business and give nothing here.
std::optional<BiosKey> TranslateMake(uint8_t make, bool extended, uint8_t shift17);

}  // namespace platform
