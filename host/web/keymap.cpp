/*
 * Turns the name a browser gives a physical key into the PC make code of the key in the same
 * place, with a flag for extended keys. One compile-time table holds the pairs. PcKeyFor searches
 * it for one name and KeyTable hands out the whole of it, so a lookup and a walk over the table
 * cannot disagree.
 */
#include <array>

#include "web_host.h"

namespace web_host {

namespace {

// A make code alone does not name a key: Enter and NumpadEnter both carry 0x1C and differ only in
// the extended flag, so the two must travel together. The default of false lets only the extended
// entries spell the flag out.
constexpr KeyMapping K(std::string_view code, uint8_t make, bool extended = false) {
  return {code, platform::KeyCode{make, extended}};
}

// Set-1 make codes by key position, as the SDL host's table. F11 and F12
// stay with the browser; the keypad sends its own codes, only the gray keys
// are extended.
constexpr std::array kTable = {
    K("Escape", 0x01),
    K("Digit1", 0x02),
    K("Digit2", 0x03),
    K("Digit3", 0x04),
    K("Digit4", 0x05),
    K("Digit5", 0x06),
    K("Digit6", 0x07),
    K("Digit7", 0x08),
    K("Digit8", 0x09),
    K("Digit9", 0x0A),
    K("Digit0", 0x0B),
    K("Minus", 0x0C),
    K("Equal", 0x0D),
    K("Backspace", 0x0E),
    K("Tab", 0x0F),
    K("KeyQ", 0x10),
    K("KeyW", 0x11),
    K("KeyE", 0x12),
    K("KeyR", 0x13),
    K("KeyT", 0x14),
    K("KeyY", 0x15),
    K("KeyU", 0x16),
    K("KeyI", 0x17),
    K("KeyO", 0x18),
    K("KeyP", 0x19),
    K("BracketLeft", 0x1A),
    K("BracketRight", 0x1B),
    K("Enter", 0x1C),
    K("ControlLeft", 0x1D),
    K("KeyA", 0x1E),
    K("KeyS", 0x1F),
    K("KeyD", 0x20),
    K("KeyF", 0x21),
    K("KeyG", 0x22),
    K("KeyH", 0x23),
    K("KeyJ", 0x24),
    K("KeyK", 0x25),
    K("KeyL", 0x26),
    K("Semicolon", 0x27),
    K("Quote", 0x28),
    K("Backquote", 0x29),
    K("ShiftLeft", 0x2A),
    K("Backslash", 0x2B),
    K("KeyZ", 0x2C),
    K("KeyX", 0x2D),
    K("KeyC", 0x2E),
    K("KeyV", 0x2F),
    K("KeyB", 0x30),
    K("KeyN", 0x31),
    K("KeyM", 0x32),
    K("Comma", 0x33),
    K("Period", 0x34),
    K("Slash", 0x35),
    K("ShiftRight", 0x36),
    K("NumpadMultiply", 0x37),
    K("AltLeft", 0x38),
    K("Space", 0x39),
    K("CapsLock", 0x3A),
    K("F1", 0x3B),
    K("F2", 0x3C),
    K("F3", 0x3D),
    K("F4", 0x3E),
    K("F5", 0x3F),
    K("F6", 0x40),
    K("F7", 0x41),
    K("F8", 0x42),
    K("F9", 0x43),
    K("F10", 0x44),
    K("NumLock", 0x45),
    K("ScrollLock", 0x46),
    K("Numpad7", 0x47),
    K("Numpad8", 0x48),
    K("Numpad9", 0x49),
    K("NumpadSubtract", 0x4A),
    K("Numpad4", 0x4B),
    K("Numpad5", 0x4C),
    K("Numpad6", 0x4D),
    K("NumpadAdd", 0x4E),
    K("Numpad1", 0x4F),
    K("Numpad2", 0x50),
    K("Numpad3", 0x51),
    K("Numpad0", 0x52),
    K("NumpadDecimal", 0x53),
    // The gray keys of the enhanced keyboard.
    K("NumpadEnter", 0x1C, true),
    K("ControlRight", 0x1D, true),
    K("NumpadDivide", 0x35, true),
    K("AltRight", 0x38, true),
    K("Home", 0x47, true),
    K("ArrowUp", 0x48, true),
    K("PageUp", 0x49, true),
    K("ArrowLeft", 0x4B, true),
    K("ArrowRight", 0x4D, true),
    K("End", 0x4F, true),
    K("ArrowDown", 0x50, true),
    K("PageDown", 0x51, true),
    K("Insert", 0x52, true),
    K("Delete", 0x53, true),
};

}  // namespace

// The span views a constant of static storage, so it stays valid for as long as the program runs.
std::span<const KeyMapping> KeyTable() {
  return kTable;
}

// The match is exact, case included, and a name not in the table gives nullopt, which the caller
// must tell from a key. For example, "ArrowLeft" gives 0x4B extended, while "Numpad4" gives plain
// 0x4B.
std::optional<platform::KeyCode> PcKeyFor(std::string_view code) {
  for (const KeyMapping& m : kTable)
    if (m.code == code) return m.key;
  return std::nullopt;
}

}  // namespace web_host
