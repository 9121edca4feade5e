/*
 * Translates SDL key positions into PC make codes and can type a lone F10 into the machine. One
 * constexpr table holds the pairs; KeyTable hands it out whole, while PcKeyFor answers for a
 * single scancode through an index built from the same table, so a key added there reaches both.
 * QueueQuitKey uses neither and sends its codes straight to the machine.
 */
#include <array>

#include "scan_codes.h"
#include "sdl_host.h"

namespace sdl_host {

namespace {

constexpr KeyMapping K(SDL_Scancode s, uint8_t make, bool extended = false) {
  return {s, platform::KeyCode{make, extended}};
}

// Set-1 make codes by key position. F11 and F12 are left out: they belong to
// the host (full screen, the keyboard to the desktop and back). The keypad
// sends its own codes; only the gray keys are extended, as on an enhanced
// keyboard.
constexpr std::array kTable = {
    K(SDL_SCANCODE_ESCAPE, 0x01),
    K(SDL_SCANCODE_1, 0x02),
    K(SDL_SCANCODE_2, 0x03),
    K(SDL_SCANCODE_3, 0x04),
    K(SDL_SCANCODE_4, 0x05),
    K(SDL_SCANCODE_5, 0x06),
    K(SDL_SCANCODE_6, 0x07),
    K(SDL_SCANCODE_7, 0x08),
    K(SDL_SCANCODE_8, 0x09),
    K(SDL_SCANCODE_9, 0x0A),
    K(SDL_SCANCODE_0, 0x0B),
    K(SDL_SCANCODE_MINUS, 0x0C),
    K(SDL_SCANCODE_EQUALS, 0x0D),
    K(SDL_SCANCODE_BACKSPACE, 0x0E),
    K(SDL_SCANCODE_TAB, 0x0F),
    K(SDL_SCANCODE_Q, 0x10),
    K(SDL_SCANCODE_W, 0x11),
    K(SDL_SCANCODE_E, 0x12),
    K(SDL_SCANCODE_R, 0x13),
    K(SDL_SCANCODE_T, 0x14),
    K(SDL_SCANCODE_Y, 0x15),
    K(SDL_SCANCODE_U, 0x16),
    K(SDL_SCANCODE_I, 0x17),
    K(SDL_SCANCODE_O, 0x18),
    K(SDL_SCANCODE_P, 0x19),
    K(SDL_SCANCODE_LEFTBRACKET, 0x1A),
    K(SDL_SCANCODE_RIGHTBRACKET, 0x1B),
    K(SDL_SCANCODE_RETURN, 0x1C),
    K(SDL_SCANCODE_LCTRL, 0x1D),
    K(SDL_SCANCODE_A, 0x1E),
    K(SDL_SCANCODE_S, 0x1F),
    K(SDL_SCANCODE_D, 0x20),
    K(SDL_SCANCODE_F, 0x21),
    K(SDL_SCANCODE_G, 0x22),
    K(SDL_SCANCODE_H, 0x23),
    K(SDL_SCANCODE_J, 0x24),
    K(SDL_SCANCODE_K, 0x25),
    K(SDL_SCANCODE_L, 0x26),
    K(SDL_SCANCODE_SEMICOLON, 0x27),
    K(SDL_SCANCODE_APOSTROPHE, 0x28),
    K(SDL_SCANCODE_GRAVE, 0x29),
    K(SDL_SCANCODE_LSHIFT, 0x2A),
    K(SDL_SCANCODE_BACKSLASH, 0x2B),
    K(SDL_SCANCODE_Z, 0x2C),
    K(SDL_SCANCODE_X, 0x2D),
    K(SDL_SCANCODE_C, 0x2E),
    K(SDL_SCANCODE_V, 0x2F),
    K(SDL_SCANCODE_B, 0x30),
    K(SDL_SCANCODE_N, 0x31),
    K(SDL_SCANCODE_M, 0x32),
    K(SDL_SCANCODE_COMMA, 0x33),
    K(SDL_SCANCODE_PERIOD, 0x34),
    K(SDL_SCANCODE_SLASH, 0x35),
    K(SDL_SCANCODE_RSHIFT, 0x36),
    K(SDL_SCANCODE_KP_MULTIPLY, 0x37),
    K(SDL_SCANCODE_LALT, 0x38),
    K(SDL_SCANCODE_SPACE, 0x39),
    K(SDL_SCANCODE_CAPSLOCK, 0x3A),
    K(SDL_SCANCODE_F1, 0x3B),
    K(SDL_SCANCODE_F2, 0x3C),
    K(SDL_SCANCODE_F3, 0x3D),
    K(SDL_SCANCODE_F4, 0x3E),
    K(SDL_SCANCODE_F5, 0x3F),
    K(SDL_SCANCODE_F6, 0x40),
    K(SDL_SCANCODE_F7, 0x41),
    K(SDL_SCANCODE_F8, 0x42),
    K(SDL_SCANCODE_F9, 0x43),
    K(SDL_SCANCODE_F10, 0x44),
    K(SDL_SCANCODE_NUMLOCKCLEAR, 0x45),
    K(SDL_SCANCODE_SCROLLLOCK, 0x46),
    K(SDL_SCANCODE_KP_7, 0x47),
    K(SDL_SCANCODE_KP_8, 0x48),
    K(SDL_SCANCODE_KP_9, 0x49),
    K(SDL_SCANCODE_KP_MINUS, 0x4A),
    K(SDL_SCANCODE_KP_4, 0x4B),
    K(SDL_SCANCODE_KP_5, 0x4C),
    K(SDL_SCANCODE_KP_6, 0x4D),
    K(SDL_SCANCODE_KP_PLUS, 0x4E),
    K(SDL_SCANCODE_KP_1, 0x4F),
    K(SDL_SCANCODE_KP_2, 0x50),
    K(SDL_SCANCODE_KP_3, 0x51),
    K(SDL_SCANCODE_KP_0, 0x52),
    K(SDL_SCANCODE_KP_PERIOD, 0x53),
    // The gray keys of the enhanced keyboard.
    K(SDL_SCANCODE_KP_ENTER, 0x1C, true),
    K(SDL_SCANCODE_RCTRL, 0x1D, true),
    K(SDL_SCANCODE_KP_DIVIDE, 0x35, true),
    K(SDL_SCANCODE_RALT, 0x38, true),
    K(SDL_SCANCODE_HOME, 0x47, true),
    K(SDL_SCANCODE_UP, 0x48, true),
    K(SDL_SCANCODE_PAGEUP, 0x49, true),
    K(SDL_SCANCODE_LEFT, 0x4B, true),
    K(SDL_SCANCODE_RIGHT, 0x4D, true),
    K(SDL_SCANCODE_END, 0x4F, true),
    K(SDL_SCANCODE_DOWN, 0x50, true),
    K(SDL_SCANCODE_PAGEDOWN, 0x51, true),
    K(SDL_SCANCODE_INSERT, 0x52, true),
    K(SDL_SCANCODE_DELETE, 0x53, true),
};

}  // namespace

// The span points at a constexpr array with static storage, so it stays valid for the whole run
// and callers need not copy it.
std::span<const KeyMapping> KeyTable() {
  return kTable;
}

// Returns nullopt for a scancode outside SDL's range and for one the table lacks.
// SDL_SCANCODE_KP_ENTER gives make 0x1C with extended set, SDL_SCANCODE_RETURN the same make
// without it, and SDL_SCANCODE_F11 gives nothing.
std::optional<platform::KeyCode> PcKeyFor(SDL_Scancode scancode) {
  // Built once, on the first call, then only read. Slots no table entry fills keep make 0, and if
  // a scancode were listed twice the later entry would win.
  static const auto lookup = [] {
    std::array<platform::KeyCode, SDL_NUM_SCANCODES> by_scancode{};
    for (const KeyMapping& m : kTable) by_scancode[m.scancode] = m.key;
    return by_scancode;
  }();
  // Must come before the lookup, which is indexed by the scancode without a check of its own.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return std::nullopt;
  const platform::KeyCode key = lookup[scancode];
  // Make 0 can stand for "no such key" because the table's codes start at 0x01; an entry with make
  // 0 would be lost here.
  if (key.make == 0) return std::nullopt;
  return key;
}

// Lets go of Alt, Ctrl and Shift on both sides before F10 goes down, since a modifier still held
// would turn it into another key, such as Alt+F10. The two Alts share a make code and differ only
// in the extended flag, as do the two Ctrls; each Shift has its own code.
void QueueQuitKey(platform::Machine& machine) {
  // Releasing a modifier that is not down changes nothing.
  namespace scan = platform::scan;
  for (const platform::KeyCode modifier :
       {platform::KeyCode{scan::kAlt, false}, platform::KeyCode{scan::kAlt, true},
        platform::KeyCode{scan::kCtrl, false}, platform::KeyCode{scan::kCtrl, true},
        platform::KeyCode{scan::kLeftShift, false}, platform::KeyCode{scan::kRightShift, false}})
    platform::ReleaseKey(machine, modifier);
  const platform::KeyCode f10{scan::kF10, false};
  platform::PressKey(machine, f10);
  // Without the release the machine would go on seeing F10 as held down.
  platform::ReleaseKey(machine, f10);
}

}  // namespace sdl_host
