// PC keyboard keys by name and character, and the scan codes they send.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace platform {

class Machine;

// A key of the PC keyboard: its set-1 make code (break = make + 80h), and
// whether it is one of the gray keys that send an E0h prefix first.
struct KeyCode {
  uint8_t make = 0;
  bool extended = false;
  bool operator==(const KeyCode&) const = default;
};

// The hosts' key names: A-Z, 0-9, F1-F10, Esc, Enter, Space, Tab, Backspace,
// Minus, Equals, LBracket, RBracket, Period, Comma, Slash, Backslash,
// Semicolon, Quote, Backquote, Up, Down, Left, Right, Home, End, PgUp, PgDn,
// Ins, Del, GrayPlus, GrayMinus, LCtrl, RCtrl, LAlt, LShift, RShift.
std::optional<KeyCode> KeyByName(std::string_view name);
// The key that types `c` on a US keyboard, and whether Shift is needed.
std::optional<std::pair<KeyCode, bool>> KeyForChar(char c);
// Queues the scan codes of a press (auto-repeat is another press) or a release.
void PressKey(Machine& machine, KeyCode key);
void ReleaseKey(Machine& machine, KeyCode key);

}  // namespace platform
