#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sdl_host.h"

namespace sdl_host {
namespace {

using platform::KeyCode;

// Keys whose codes are easy to get wrong: the keypad has codes of its own,
// the gray keys share makes with it behind an E0h prefix.
struct Case {
  SDL_Scancode scancode;
  uint8_t make;
  bool extended;
};

TEST(KeyMap, KeypadAndGrayKeys) {
  const Case cases[] = {
      {SDL_SCANCODE_KP_PLUS, 0x4E, false},   {SDL_SCANCODE_KP_MINUS, 0x4A, false},
      {SDL_SCANCODE_KP_ENTER, 0x1C, true},   {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
      {SDL_SCANCODE_KP_DIVIDE, 0x35, true},  {SDL_SCANCODE_KP_7, 0x47, false},
      {SDL_SCANCODE_KP_0, 0x52, false},      {SDL_SCANCODE_KP_PERIOD, 0x53, false},
      {SDL_SCANCODE_HOME, 0x47, true},       {SDL_SCANCODE_DELETE, 0x53, true},
      {SDL_SCANCODE_UP, 0x48, true},         {SDL_SCANCODE_RCTRL, 0x1D, true},
      {SDL_SCANCODE_LCTRL, 0x1D, false},     {SDL_SCANCODE_RALT, 0x38, true},
      {SDL_SCANCODE_RSHIFT, 0x36, false},    {SDL_SCANCODE_F10, 0x44, false},
      {SDL_SCANCODE_BACKSLASH, 0x2B, false}, {SDL_SCANCODE_GRAVE, 0x29, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    const auto key = PcKeyFor(c.scancode);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, (KeyCode{c.make, c.extended}));
  }
}

TEST(KeyMap, HostKeysAreNotPassedOn) {
  for (SDL_Scancode s :
       {SDL_SCANCODE_F11, SDL_SCANCODE_F12, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_LGUI})
    EXPECT_FALSE(PcKeyFor(s).has_value()) << SDL_GetScancodeName(s);
}

TEST(KeyMap, EveryPcKeyOnceAndAMakeCode) {
  std::set<std::pair<uint8_t, bool>> seen;
  std::set<int> scancodes;
  for (const KeyMapping& m : KeyTable()) {
    EXPECT_TRUE(scancodes.insert(m.scancode).second) << SDL_GetScancodeName(m.scancode);
    EXPECT_TRUE(seen.insert({m.key.make, m.key.extended}).second)
        << SDL_GetScancodeName(m.scancode);
    EXPECT_GE(m.key.make, 0x01);
    EXPECT_LE(m.key.make, 0x53);  // the 83-key keyboard's last make code
  }
  // Every key of the 83-key keyboard, and the enhanced keyboard's gray
  // block, right Ctrl and Alt, keypad Enter and Divide.
  for (int make = 0x01; make <= 0x53; ++make)
    EXPECT_TRUE(seen.count({static_cast<uint8_t>(make), false})) << std::hex << make;
  EXPECT_EQ(KeyTable().size(), 83u + 14u);
}

// The host's table and the platform's key names describe the same keyboard.
TEST(KeyMap, AgreesWithPlatformKeyNames) {
  if (!platform::KeyByName("A")) GTEST_SKIP() << "platform key names not available yet";
  const std::pair<const char*, SDL_Scancode> names[] = {
      {"A", SDL_SCANCODE_A},
      {"Z", SDL_SCANCODE_Z},
      {"0", SDL_SCANCODE_0},
      {"9", SDL_SCANCODE_9},
      {"F1", SDL_SCANCODE_F1},
      {"F10", SDL_SCANCODE_F10},
      {"Esc", SDL_SCANCODE_ESCAPE},
      {"Enter", SDL_SCANCODE_RETURN},
      {"Space", SDL_SCANCODE_SPACE},
      {"Tab", SDL_SCANCODE_TAB},
      {"Backspace", SDL_SCANCODE_BACKSPACE},
      {"Minus", SDL_SCANCODE_MINUS},
      {"Equals", SDL_SCANCODE_EQUALS},
      {"LBracket", SDL_SCANCODE_LEFTBRACKET},
      {"RBracket", SDL_SCANCODE_RIGHTBRACKET},
      {"Period", SDL_SCANCODE_PERIOD},
      {"Comma", SDL_SCANCODE_COMMA},
      {"Slash", SDL_SCANCODE_SLASH},
      {"Backslash", SDL_SCANCODE_BACKSLASH},
      {"Semicolon", SDL_SCANCODE_SEMICOLON},
      {"Quote", SDL_SCANCODE_APOSTROPHE},
      {"Backquote", SDL_SCANCODE_GRAVE},
      {"Up", SDL_SCANCODE_UP},
      {"Down", SDL_SCANCODE_DOWN},
      {"Left", SDL_SCANCODE_LEFT},
      {"Right", SDL_SCANCODE_RIGHT},
      {"Home", SDL_SCANCODE_HOME},
      {"End", SDL_SCANCODE_END},
      {"PgUp", SDL_SCANCODE_PAGEUP},
      {"PgDn", SDL_SCANCODE_PAGEDOWN},
      {"Ins", SDL_SCANCODE_INSERT},
      {"Del", SDL_SCANCODE_DELETE},
      {"GrayPlus", SDL_SCANCODE_KP_PLUS},
      {"GrayMinus", SDL_SCANCODE_KP_MINUS},
      {"LCtrl", SDL_SCANCODE_LCTRL},
      {"RCtrl", SDL_SCANCODE_RCTRL},
      {"LAlt", SDL_SCANCODE_LALT},
      {"LShift", SDL_SCANCODE_LSHIFT},
      {"RShift", SDL_SCANCODE_RSHIFT},
  };
  for (const auto& [name, scancode] : names) {
    SCOPED_TRACE(name);
    const auto named = platform::KeyByName(name);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(PcKeyFor(scancode), named);
  }
}

// A window manager that closes on Alt+F4 still has Alt down when the
// request comes; the editor must see F10, not Alt+F10 (block delete).
TEST(QuitKey, IsF10AloneWhateverModifiersAreDown) {
  const char* modifiers[] = {"", "LAlt", "LCtrl", "RCtrl", "LShift", "RShift"};
  for (const char* held : modifiers) {
    SCOPED_TRACE(held);
    platform::Machine m;
    if (*held) platform::PressKey(m, *platform::KeyByName(held));
    m.Poll();
    QueueQuitKey(m);
    m.Poll();
    EXPECT_EQ(m.BiosReadKey(), 0x4400) << "F10 with no character";
    EXPECT_LT(m.BiosPeekKey(), 0) << "and nothing after it";
  }
}

}  // namespace
}  // namespace sdl_host
