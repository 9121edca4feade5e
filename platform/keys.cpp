/*
 * Turns key names and typed characters into PC scan codes and queues presses and releases on a
 * Machine as the bytes a keyboard sends. KeyByName and KeyForChar search constant tables and
 * return a KeyCode, which PressKey and ReleaseKey break up into bytes for PushScanCode. Nothing is
 * remembered between calls, so the caller pairs each press with a release and presses Shift itself
 * when KeyForChar asks for it.
 */
#include "keys.h"

#include <array>
#include <string_view>

#include "machine.h"

namespace platform {

namespace {

struct NamedKey {
  std::string_view name;
  KeyCode key;
};

// A key sent as its make code alone, without a prefix.
constexpr KeyCode Plain(uint8_t make) {
  return {make, false};
}
// A key sent with E0h before its code. The prefix is all that tells RCtrl from LCtrl below, as
// both have make code 1Dh.
constexpr KeyCode Gray(uint8_t make) {
  return {make, true};
}

constexpr std::array kNamedKeys = {
    NamedKey{"A", Plain(0x1E)},
    NamedKey{"B", Plain(0x30)},
    NamedKey{"C", Plain(0x2E)},
    NamedKey{"D", Plain(0x20)},
    NamedKey{"E", Plain(0x12)},
    NamedKey{"F", Plain(0x21)},
    NamedKey{"G", Plain(0x22)},
    NamedKey{"H", Plain(0x23)},
    NamedKey{"I", Plain(0x17)},
    NamedKey{"J", Plain(0x24)},
    NamedKey{"K", Plain(0x25)},
    NamedKey{"L", Plain(0x26)},
    NamedKey{"M", Plain(0x32)},
    NamedKey{"N", Plain(0x31)},
    NamedKey{"O", Plain(0x18)},
    NamedKey{"P", Plain(0x19)},
    NamedKey{"Q", Plain(0x10)},
    NamedKey{"R", Plain(0x13)},
    NamedKey{"S", Plain(0x1F)},
    NamedKey{"T", Plain(0x14)},
    NamedKey{"U", Plain(0x16)},
    NamedKey{"V", Plain(0x2F)},
    NamedKey{"W", Plain(0x11)},
    NamedKey{"X", Plain(0x2D)},
    NamedKey{"Y", Plain(0x15)},
    NamedKey{"Z", Plain(0x2C)},
    NamedKey{"1", Plain(0x02)},
    NamedKey{"2", Plain(0x03)},
    NamedKey{"3", Plain(0x04)},
    NamedKey{"4", Plain(0x05)},
    NamedKey{"5", Plain(0x06)},
    NamedKey{"6", Plain(0x07)},
    NamedKey{"7", Plain(0x08)},
    NamedKey{"8", Plain(0x09)},
    NamedKey{"9", Plain(0x0A)},
    NamedKey{"0", Plain(0x0B)},
    NamedKey{"F1", Plain(0x3B)},
    NamedKey{"F2", Plain(0x3C)},
    NamedKey{"F3", Plain(0x3D)},
    NamedKey{"F4", Plain(0x3E)},
    NamedKey{"F5", Plain(0x3F)},
    NamedKey{"F6", Plain(0x40)},
    NamedKey{"F7", Plain(0x41)},
    NamedKey{"F8", Plain(0x42)},
    NamedKey{"F9", Plain(0x43)},
    NamedKey{"F10", Plain(0x44)},
    NamedKey{"Esc", Plain(0x01)},
    NamedKey{"Enter", Plain(0x1C)},
    NamedKey{"Space", Plain(0x39)},
    NamedKey{"Tab", Plain(0x0F)},
    NamedKey{"Backspace", Plain(0x0E)},
    NamedKey{"Minus", Plain(0x0C)},
    NamedKey{"Equals", Plain(0x0D)},
    NamedKey{"LBracket", Plain(0x1A)},
    NamedKey{"RBracket", Plain(0x1B)},
    NamedKey{"Period", Plain(0x34)},
    NamedKey{"Comma", Plain(0x33)},
    NamedKey{"Slash", Plain(0x35)},
    NamedKey{"Backslash", Plain(0x2B)},
    NamedKey{"Semicolon", Plain(0x27)},
    NamedKey{"Quote", Plain(0x28)},
    NamedKey{"Backquote", Plain(0x29)},
    NamedKey{"Up", Gray(0x48)},
    NamedKey{"Down", Gray(0x50)},
    NamedKey{"Left", Gray(0x4B)},
    NamedKey{"Right", Gray(0x4D)},
    NamedKey{"Home", Gray(0x47)},
    NamedKey{"End", Gray(0x4F)},
    NamedKey{"PgUp", Gray(0x49)},
    NamedKey{"PgDn", Gray(0x51)},
    NamedKey{"Ins", Gray(0x52)},
    NamedKey{"Del", Gray(0x53)},
    // The keypad's + and - are not prefixed, even on an enhanced keyboard.
    NamedKey{"GrayPlus", Plain(0x4E)},
    NamedKey{"GrayMinus", Plain(0x4A)},
    NamedKey{"LCtrl", Plain(0x1D)},
    NamedKey{"RCtrl", Gray(0x1D)},
    NamedKey{"LAlt", Plain(0x38)},
    NamedKey{"LShift", Plain(0x2A)},
    NamedKey{"RShift", Plain(0x36)},
};

// The US layout's printable keys: each character of kUnshifted and the one
// at the same place in kShifted come from the key kMakes names there.
constexpr std::string_view kUnshifted = "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./ ";
// Position links the three tables: '!' is at index 1 here, '1' is at index 1 above, and kMakes[1]
// is 02h, their common key.
constexpr std::string_view kShifted = "~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>? ";
constexpr std::array<uint8_t, 48> kMakes = {
    0x29, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12,
    0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x2B, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23,
    0x24, 0x25, 0x26, 0x27, 0x28, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x39,
};
// KeyForChar uses a position found in either string as an index into kMakes without a range check,
// so the three lengths must stay equal.
static_assert(kUnshifted.size() == kMakes.size() && kShifted.size() == kMakes.size());

}  // namespace

// Names match exactly, so "Esc" is found and "esc" gives nothing; single letters are the
// exception.
std::optional<KeyCode> KeyByName(std::string_view name) {
  for (const NamedKey& k : kNamedKeys)
    if (k.name == name) return k.key;
  // Letters may be named in either case.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    // "q" is looked up again as "Q" and gives 10h. The second call can't recurse further, because
    // its name is no longer in a..z.
    const char upper[1] = {static_cast<char>(name[0] - 'a' + 'A')};
    return KeyByName(std::string_view(upper, 1));
  }
  return std::nullopt;
}

// The bool tells whether Shift must be held: 'a' gives 1Eh with false, 'A' gives 1Eh with true.
// Characters outside the US layout give nothing.
std::optional<std::pair<KeyCode, bool>> KeyForChar(char c) {
  if (c == '\n') return std::pair{Plain(0x1C), false};
  if (c == '\t') return std::pair{Plain(0x0F), false};
  // Space is in both strings, so searching the unshifted one first keeps it from asking for Shift.
  if (const auto at = kUnshifted.find(c); at != std::string_view::npos)
    return std::pair{Plain(kMakes[at]), false};
  if (const auto at = kShifted.find(c); at != std::string_view::npos)
    return std::pair{Plain(kMakes[at]), true};
  return std::nullopt;
}

// Only queues the bytes; the keyboard handler runs later, when the machine delivers its input. The
// prefix has to go in first: Up is E0h, 48h.
void PressKey(Machine& machine, KeyCode key) {
  if (key.extended) machine.PushScanCode(0xE0);
  machine.PushScanCode(key.make);
}

// A release is the make code with bit 7 set, after the same prefix as the press: Esc sends 81h,
// Right sends E0h, CDh.
void ReleaseKey(Machine& machine, KeyCode key) {
  if (key.extended) machine.PushScanCode(0xE0);
  machine.PushScanCode(static_cast<uint8_t>(key.make | 0x80));
}

}  // namespace platform
