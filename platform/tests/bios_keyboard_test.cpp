/*
 * Feeds scan codes to a Machine and checks the keys that come out of the BIOS ring and the two
 * shift bytes in the BIOS data area. Codes are queued first and handled when Poll runs, so a check
 * made before Poll would see the old state. The table tests share one Machine across their rows
 * and must undo each modifier, while rows that end with keys held or locks on get a Machine of
 * their own. The last tests look at the key names, the codes sent for a key, and the translation
 * function without any interrupt.
 */
#include "../private/bios_keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform.h"

namespace platform {
namespace {

constexpr int kNone = -1;

// An unknown name fails the test but does not stop it: the caller goes on with a zero KeyCode, so
// later failures may only be echoes of this one.
KeyCode Named(std::string_view name) {
  const auto key = KeyByName(name);
  EXPECT_TRUE(key.has_value()) << "no key named " << name;
  return key.value_or(KeyCode{});
}

// The keypad shares make codes with the gray keys and differs only in the prefix: 0x47 alone is
// keypad 7, E0 0x47 is the gray Home.
constexpr KeyCode Pad(uint8_t make) {
  return {make, false};
}  // keypad, no prefix
// These four are given as raw codes; the list of host names checked in KeyNames does not contain
// them.
constexpr KeyCode kRAlt{0x38, true};
constexpr KeyCode kCapsLock{0x3A, false};
constexpr KeyCode kNumLock{0x45, false};
constexpr KeyCode kScrollLock{0x46, false};

// The buffer has room for seven digits and the terminator; callers ask for two or four. Comparing
// these strings makes a failure print 2C7A instead of a decimal number.
std::string Hex(int v, int digits) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// A key of a table row: named as the hosts name it, or a raw make code.
struct Key {
  KeyCode code;
  std::string label;
  // Implicit, so a row can hold a plain string. The name is looked up while the table is built,
  // before the first key is pressed.
  Key(const char* name) : code(Named(name)), label(name) {}  // NOLINT: rows read better
  // The label only serves failure messages: {0x1C, true} becomes "E0 1C".
  Key(KeyCode raw)                                           // NOLINT
      : code(raw), label((raw.extended ? "E0 " : "") + Hex(raw.make, 2)) {}
};

class BiosKeyboard : public ::testing::Test {
 protected:
  // Polling after each press and release lets the keyboard interrupt handle one event before the
  // next is queued.
  void Press(KeyCode k) {
    PressKey(m, k);
    m.Poll();
  }
  void Release(KeyCode k) {
    ReleaseKey(m, k);
    m.Poll();
  }
  void Tap(KeyCode k) {
    Press(k);
    Release(k);
  }
  // Sends bytes exactly as given, prefixes and release codes included, and queues them all before
  // a single Poll.
  void Codes(std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes) m.PushScanCode(c);
    m.Poll();
  }
  // Everything waiting in the ring, oldest first, as (scan << 8) | char.
  std::vector<uint16_t> Drain() {
    // A negative peek means the ring is empty, so BiosReadKey is called only when a key is
    // waiting. The keys are removed, and a second call returns just what came later.
    std::vector<uint16_t> keys;
    while (m.BiosPeekKey() >= 0) keys.push_back(m.BiosReadKey());
    return keys;
  }
  uint8_t Flags17() { return m.bda()[bda::kShiftFlags]; }
  uint8_t Flags18() { return m.bda()[bda::kShiftFlags2]; }

  Machine m;
};

// The modifiers of a row: Shift, RShift, Ctrl, RCtrl, Alt, RAlt are held
// around the key; Caps and Num are toggled on before it and off after it.
std::vector<KeyCode> Held(std::string_view mods, std::vector<KeyCode>& toggled) {
  // Splits at "+" and matches whole words, so "Shift" is the left key only. "Caps+Shift" puts Caps
  // Lock in `toggled` and LShift in the result; an empty string yields neither. `toggled` is
  // appended to, so callers pass an empty one.
  const std::pair<std::string_view, KeyCode> kHeld[] = {
      {"Shift", Named("LShift")}, {"RShift", Named("RShift")}, {"Ctrl", Named("LCtrl")},
      {"RCtrl", Named("RCtrl")},  {"Alt", Named("LAlt")},      {"RAlt", kRAlt}};
  std::vector<KeyCode> held;
  std::istringstream in{std::string(mods)};
  for (std::string m; std::getline(in, m, '+');) {
    if (m == "Caps" || m == "Num") {
      toggled.push_back(m == "Caps" ? kCapsLock : kNumLock);
      continue;
    }
    const auto* k = std::find_if(std::begin(kHeld), std::end(kHeld),
                                 [&](const auto& h) { return h.first == m; });
    // A misspelt modifier is reported and skipped; without the report the row would quietly test
    // the wrong state.
    if (k == std::end(kHeld))
      ADD_FAILURE() << "bad modifier " << m;
    else
      held.push_back(k->second);
  }
  return held;
}

// One row of the big table: the key tapped under `mods` and the single ring word expected. For
// example 0x2C7A is scan code 0x2C with the character 0x7A, "z".
struct Case {
  std::string_view mods;
  Key key;
  int want;  // (scan << 8) | char, or kNone
};

// Every key the editor dispatches on, in each state it is pressed in, and
// the neighbours that must stay apart from them, typed through the real
// interrupt path one after the other.
TEST_F(BiosKeyboard, TranslatesEveryCommandKeyUnderItsModifiers) {
  // Caps Lock and Shift cancel out for letters, so "Caps+Shift" with X expects 0x2D78, a small x,
  // while Caps Lock leaves "1" and the semicolon alone.
  std::vector<Case> cases = {
      // octave keys in every case
      {"", "Z", 0x2C7A},
      {"Shift", "Z", 0x2C5A},
      {"RShift", "X", 0x2D58},
      {"", "X", 0x2D78},
      {"Caps", "Z", 0x2C5A},
      {"Caps+Shift", "X", 0x2D78},
      {"Num", "Z", 0x2C7A},
      // tempo: gray keys, and the main keyboard's + and -
      {"", "GrayPlus", 0x4E2B},
      {"Shift", "GrayPlus", 0x4E2B},
      {"Num", "GrayPlus", 0x4E2B},
      {"", "GrayMinus", 0x4A2D},
      {"Shift", "GrayMinus", 0x4A2D},
      {"Shift", "Equals", 0x0D2B},
      {"", "Minus", 0x0C2D},
      {"", "Equals", 0x0D3D},
      {"Shift", "Minus", 0x0C5F},
      // deleting
      {"", "Backspace", 0x0E08},
      {"Shift", "Backspace", 0x0E08},
      {"Ctrl", "Backspace", 0x0E7F},
      {"Alt", "Backspace", kNone},
      {"Ctrl", "G", 0x2207},
      {"RCtrl", "G", 0x2207},
      {"Ctrl+Shift", "G", 0x2207},
      {"Caps+Ctrl", "G", 0x2207},
      {"", "G", 0x2267},
      {"Alt", "G", 0x2200},
      {"Ctrl+Alt", "G", 0x2200},
      // the gray block; Ctrl has codes for six of its keys only
      {"Ctrl", "Left", 0x7300},
      {"Ctrl", "Right", 0x7400},
      {"Ctrl", "End", 0x7500},
      {"Ctrl", "PgDn", 0x7600},
      {"Ctrl", "Home", 0x7700},
      {"Ctrl", "PgUp", 0x8400},
      {"RCtrl", "PgUp", 0x8400},
      {"Ctrl+Shift", "Left", 0x7300},
      {"Ctrl", "Up", kNone},
      {"Ctrl", "Down", kNone},
      {"RCtrl", "Up", kNone},
      {"RCtrl", "Down", kNone},
      {"Ctrl", "GrayPlus", kNone},
      {"Ctrl", "GrayMinus", kNone},
      {"RCtrl", "GrayPlus", kNone},
      {"Ctrl", "Ins", kNone},
      {"Ctrl", "Del", kNone},
      {"Alt", "Left", kNone},
      {"Alt", "Up", kNone},
      {"Alt", "GrayPlus", kNone},
      // the keypad itself, for which Num Lock and Shift matter
      {"", Pad(0x47), 0x4700},
      {"Num", Pad(0x47), 0x4737},
      {"Shift", Pad(0x47), 0x4737},
      {"Num+Shift", Pad(0x47), 0x4700},
      {"Ctrl", Pad(0x47), 0x7700},
      {"Ctrl", Pad(0x48), kNone},
      {"Ctrl", Pad(0x50), kNone},
      {"", Pad(0x4C), kNone},
      {"Num", Pad(0x4C), 0x4C35},
      {"Num", Pad(0x53), 0x532E},
      {"Num", Pad(0x52), 0x5230},
      // other keys of the dispatch
      {"", "Enter", 0x1C0D},
      {"Shift", "Enter", 0x1C0D},
      {"Ctrl", "Enter", 0x1C0A},
      {"Alt", "Enter", kNone},
      {"", KeyCode{0x1C, true}, 0x1C0D},  // keypad Enter
      {"", KeyCode{0x35, true}, 0x352F},  // keypad /
      {"", "Esc", 0x011B},
      {"Shift", "Esc", 0x011B},
      {"Ctrl", "Esc", 0x011B},
      {"Alt", "Esc", kNone},
      {"", "Space", 0x3920},
      {"Shift", "Space", 0x3920},
      {"Ctrl", "Space", 0x3920},
      {"Alt", "Space", 0x3920},
      {"", "Tab", 0x0F09},
      {"Shift", "Tab", 0x0F00},
      {"Ctrl", "Tab", kNone},
      {"Alt", "Tab", kNone},
      {"", "Del", 0x5300},
      {"Shift", "Del", 0x5300},
      {"Num", "Del", 0x5300},
      // Alt with letters and the top row, Ctrl's control characters
      {"Alt", "A", 0x1E00},
      {"RAlt", "Q", 0x1000},
      {"Alt+Shift", "M", 0x3200},
      {"Caps+Alt", "P", 0x1900},
      {"Alt", "1", 0x7800},
      {"Alt", "0", 0x8100},
      {"Alt", "Minus", 0x8200},
      {"Alt", "Equals", 0x8300},
      {"Alt", "Semicolon", kNone},
      {"Ctrl", "C", 0x2E03},
      {"Ctrl", "2", 0x0300},
      {"Ctrl", "6", 0x071E},
      {"Ctrl", "Minus", 0x0C1F},
      {"Ctrl", "LBracket", 0x1A1B},
      {"Ctrl", "Backslash", 0x2B1C},
      {"Ctrl", "1", kNone},
      {"Ctrl", "Semicolon", kNone},
      {"Ctrl", "Period", kNone},
      {"Shift", "2", 0x0340},
      {"Shift", "6", 0x075E},
      {"Shift", "Backquote", 0x297E},
      {"Shift", "Quote", 0x2822},
      {"Caps", "1", 0x0231},
      {"Caps", "Semicolon", 0x273B},
  };
  // Function keys: F1 to F10 in the four states.
  const char* const kF[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
  // Each state has its own run of ten scan codes and no character. With i = 8, Ctrl gives 0x5E + 8
  // = 0x66, the same 0x6600 that the right Ctrl row for F9 expects below.
  for (int i = 0; i < 10; ++i) {
    cases.push_back({"", kF[i], (0x3B + i) << 8});
    cases.push_back({"Shift", kF[i], (0x54 + i) << 8});
    cases.push_back({"Ctrl", kF[i], (0x5E + i) << 8});
    cases.push_back({"Alt", kF[i], (0x68 + i) << 8});
  }
  cases.push_back({"Ctrl+Alt", "F1", 0x6800});  // Alt wins
  cases.push_back({"RCtrl", "F9", 0x6600});
  // The gray cursor keys ignore Shift and Num Lock.
  const std::pair<const char*, int> kGray[] = {{"Home", 0x47}, {"Up", 0x48},    {"PgUp", 0x49},
                                               {"Left", 0x4B}, {"Right", 0x4D}, {"End", 0x4F},
                                               {"Down", 0x50}, {"PgDn", 0x51}};
  // The character byte stays zero in all four states, whereas the keypad key with the same make
  // code turns into a digit under Num Lock.
  for (const auto& [name, scan] : kGray)
    for (const char* mods : {"", "Shift", "Num", "Num+Shift"})
      cases.push_back({mods, name, scan << 8});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mods.empty() ? "" : std::string(c.mods) + "+") + c.key.label);
    std::vector<KeyCode> toggled;
    const auto held = Held(c.mods, toggled);
    // The locks are tapped before any modifier goes down, because Ctrl held with Caps Lock toggles
    // nothing, as KeepsTheShiftBytes checks.
    for (KeyCode t : toggled) Tap(t);
    for (KeyCode h : held) Press(h);
    Tap(c.key.code);
    for (auto h = held.rbegin(); h != held.rend(); ++h) Release(*h);
    // The second tap switches the locks off again, after the modifiers are up for the same reason;
    // the next row uses the same Machine.
    for (KeyCode t : toggled) Tap(t);
    // Read only after everything is released, so a key stored by a modifier or a lock would be
    // counted as well.
    const auto keys = Drain();
    if (c.want == kNone) {
      // The message is built only when the check fails, and then keys[0] exists.
      EXPECT_TRUE(keys.empty()) << "stored " << Hex(keys[0], 4);
    } else {
      // ASSERT ends the whole test here, so keys[0] is not read from an empty vector; the
      // remaining rows are then not run.
      ASSERT_EQ(keys.size(), 1u);
      EXPECT_EQ(Hex(keys[0], 4), Hex(c.want, 4));
    }
    // The Insert bit is a toggle that outlives its key, so it is masked out. Another bit left set
    // would change how the following rows are translated.
    EXPECT_EQ(Flags17() & ~shift::kInsert, 0) << "state left behind";
    EXPECT_EQ(Flags18(), 0) << "state left behind";
  }
}

// Nothing that only function 10h may return leaks into function 0: no E0h
// character or scan, nothing above Ctrl+PgUp's 84h, at most one key a press.
TEST_F(BiosKeyboard, NoPressGivesAnEnhancedCode) {
  // The default break handler ends the program, as a later test shows; this one does nothing, so a
  // break could not cut the loop short.
  m.SetVector(vec::kCtrlBreak, {[](void*) {}, nullptr});
  // Tapping one of these would change the state under test: the release of 0x1D, for instance,
  // would let go of the Ctrl that the row holds.
  const std::set<int> kStateKeys = {0x1D, 0x2A, 0x36, 0x38, 0x3A, 0x45, 0x46};
  for (const char* mods : {"", "Shift", "Ctrl", "Alt", "Ctrl+Shift", "Num", "Caps+Shift"}) {
    std::vector<KeyCode> toggled;
    const auto held = Held(mods, toggled);
    for (KeyCode t : toggled) Tap(t);
    for (KeyCode h : held) Press(h);
    // Make codes end at 0x7F because bit 7 marks a release.
    for (int make = 0x01; make < 0x80; ++make) {
      if (kStateKeys.count(make)) continue;
      for (bool extended : {false, true}) {
        SCOPED_TRACE(std::string(mods) + " " + Key(KeyCode{uint8_t(make), extended}).label);
        Tap({static_cast<uint8_t>(make), extended});
        const auto keys = Drain();
        ASSERT_LE(keys.size(), 1u);
        if (keys.empty()) continue;
        const int ch = keys[0] & 0xFF, scan = keys[0] >> 8;
        EXPECT_NE(ch, 0xE0);
        EXPECT_NE(scan, 0xE0);
        // A zero scan code is ruled out too; it belongs to characters typed by Alt and digits, and
        // to the empty key that Ctrl+Break leaves.
        EXPECT_GE(scan, 0x01);
        EXPECT_LE(scan, 0x84);
        // Keypad Enter and keypad / are the two prefixed keys that do type a character, 0x0D and
        // 0x2F.
        if (extended && make != 0x1C && make != 0x35) {
          EXPECT_EQ(ch, 0) << "a gray key typed a character";
        }
      }
    }
    for (auto h = held.rbegin(); h != held.rend(); ++h) Release(*h);
    for (KeyCode t : toggled) Tap(t);
  }
}

// The raw bytes sent, and what the two shift bytes must hold after the last of them.
struct ShiftCase {
  const char* what;
  std::vector<uint8_t> codes;
  uint8_t flags17, flags18;
};

// In the first byte one Ctrl bit stands for both keys, while the second byte tracks the left key
// alone. So after 1D, E0 1D, 9D the right Ctrl keeps 0x04 in the first and 0x01 is gone from the
// second. Alt works alike with 0x08 and 0x02.
TEST_F(BiosKeyboard, KeepsTheShiftBytes) {
  const std::vector<ShiftCase> cases = {
      {"right Ctrl: only 17h", {0xE0, 0x1D}, 0x04, 0x00},
      {"left Ctrl: 17h and 18h", {0x1D}, 0x04, 0x01},
      {"right Ctrl released", {0xE0, 0x1D, 0xE0, 0x9D}, 0x00, 0x00},
      {"left Ctrl released", {0x1D, 0x9D}, 0x00, 0x00},
      {"both, right let go", {0x1D, 0xE0, 0x1D, 0xE0, 0x9D}, 0x04, 0x01},
      {"both, left let go", {0x1D, 0xE0, 0x1D, 0x9D}, 0x04, 0x00},
      {"right Alt: only 17h", {0xE0, 0x38}, 0x08, 0x00},
      {"left Alt: 17h and 18h", {0x38}, 0x08, 0x02},
      {"both Alts, left let go", {0x38, 0xE0, 0x38, 0xB8}, 0x08, 0x00},
      {"left Alt released", {0x38, 0xB8}, 0x00, 0x00},
      {"left Shift", {0x2A}, 0x02, 0x00},
      {"right Shift", {0x36}, 0x01, 0x00},
      {"both Shifts, one let go", {0x2A, 0x36, 0xAA}, 0x01, 0x00},
      {"the enhanced keyboard's fake shifts", {0xE0, 0x2A, 0xE0, 0x36}, 0x00, 0x00},
      {"Caps Lock held", {0x3A}, 0x40, 0x40},
      {"Caps Lock auto-repeat", {0x3A, 0x3A, 0x3A}, 0x40, 0x40},
      {"Caps Lock let go", {0x3A, 0xBA}, 0x40, 0x00},
      {"Caps Lock twice", {0x3A, 0xBA, 0x3A, 0xBA}, 0x00, 0x00},
      {"Num Lock", {0x45, 0xC5}, 0x20, 0x00},
      {"Scroll Lock", {0x46, 0xC6}, 0x10, 0x00},
      {"Ctrl+Caps Lock toggles nothing", {0x1D, 0x3A, 0xBA, 0x9D}, 0x00, 0x00},
      {"Insert held", {0xE0, 0x52}, 0x80, 0x80},
      {"Insert auto-repeat", {0xE0, 0x52, 0xE0, 0x52}, 0x80, 0x80},
      {"Insert twice", {0xE0, 0x52, 0xE0, 0xD2, 0xE0, 0x52, 0xE0, 0xD2}, 0x00, 0x00},
      {"keypad 0 with Shift is a digit", {0x2A, 0x52, 0xD2, 0xAA}, 0x00, 0x00},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 0x00, 0x00},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Many rows end with a key down or a lock on, which a shared Machine would carry into the next
    // row.
    Machine fresh;
    for (uint8_t code : c.codes) fresh.PushScanCode(code);
    fresh.Poll();
    EXPECT_EQ(Hex(fresh.bda()[bda::kShiftFlags], 2), Hex(c.flags17, 2));
    EXPECT_EQ(Hex(fresh.bda()[bda::kShiftFlags2], 2), Hex(c.flags18, 2));
  }
}

// A press without a release in between counts as auto-repeat: it must neither store a second
// 0x5200 nor flip the bit back. Only the Tap after the release is a new press and clears it.
TEST_F(BiosKeyboard, InsertTogglesOncePerPress) {
  const KeyCode ins = Named("Ins");
  Press(ins);
  Press(ins);  // auto-repeat
  Release(ins);
  EXPECT_EQ(Drain(), std::vector<uint16_t>{0x5200});
  EXPECT_TRUE(Flags17() & shift::kInsert);
  Tap(ins);
  EXPECT_EQ(Drain(), std::vector<uint16_t>{0x5200});
  EXPECT_FALSE(Flags17() & shift::kInsert);
}

// With Num Lock on, the two keys differ visibly: E0 48 is the gray Up, 0x4800, and 48 alone is
// keypad 8, 0x4838. A prefix that stuck would give 0x4800 twice.
TEST_F(BiosKeyboard, ThePrefixBelongsToTheNextCodeOnly) {
  Tap(kNumLock);
  Codes({0xE0, 0x48, 0xE0, 0xC8, 0x48, 0xC8});
  EXPECT_EQ(Drain(), (std::vector<uint16_t>{0x4800, 0x4838}));
}

TEST_F(BiosKeyboard, AltWithKeypadDigitsTypesTheCharacterOnRelease) {
  const KeyCode alt = Named("LAlt");
  Press(alt);
  Tap(Pad(0x4D));  // 6
  Tap(Pad(0x4C));  // 5
  // Digits typed under Alt are collected, not stored, so the ring stays empty until Alt goes up.
  EXPECT_TRUE(Drain().empty());
  Release(alt);
  // The digits read as decimal: 6 * 10 + 5 = 65 = 0x41, the letter A, stored with scan code zero.
  EXPECT_EQ(Drain(), std::vector<uint16_t>{0x0041});

  // Another key in between starts the number afresh; the gray keys type no digits.
  Press(alt);
  Tap(Pad(0x4D));
  Tap(Named("A"));
  Tap(Named("Up"));
  Release(alt);
  // Only Alt+A itself remains. A 6 that was kept would add 0x0006 on release, and Up taken for
  // keypad 8 would add 0x0008.
  EXPECT_EQ(Drain(), std::vector<uint16_t>{0x1E00});
}

// Head equal to tail means empty, so one of the ring's 16 slots stays unused and the sixteenth A
// finds no room.
TEST_F(BiosKeyboard, AFullRingDropsTheKeyAndKeepsTakingInterrupts) {
  for (int i = 0; i < 16; ++i) Tap(Named("A"));
  // Taking one key leaves 14 and frees a slot, so the B that follows brings the count back to 15.
  EXPECT_EQ(m.BiosReadKey(), 0x1E61);
  Tap(Named("B"));
  const auto keys = Drain();
  ASSERT_EQ(keys.size(), 15u) << "the ring holds 15 keys";
  // B in last place shows that the surplus A was dropped rather than kept for later, and that the
  // full ring did not block later interrupts.
  EXPECT_EQ(keys.back(), 0x3062);
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) EXPECT_EQ(keys[i], 0x1E61);
}

// A break handler that counts its calls and copies the ring. `m` must be set before the handler
// can run, and the object must live as long as the vector points at it.
struct BreakWatch {
  Machine* m = nullptr;
  int calls = 0;
  std::vector<uint16_t> ring;  // what the ring held when the handler ran
  static void Entry(void* self) {
    auto& w = *static_cast<BreakWatch*>(self);
    ++w.calls;
    // Walks from head to tail without moving either, so the test can still read the same key
    // afterwards. An offset that reaches the buffer's end wraps to its start.
    for (uint16_t at = w.m->BdaWord(bda::kKeyHead); at != w.m->BdaWord(bda::kKeyTail);
         at = at + 2 == bda::kKeyBufferEnd ? bda::kKeyBuffer : at + 2)
      w.ring.push_back(w.m->BdaWord(at));
  }
};

// The break throws away the waiting "a", stores 0x0000 and then calls the handler, which is why
// the handler already finds that one word in the ring.
TEST_F(BiosKeyboard, CtrlBreakLeavesAnEmptyKeyAndCallsTheBreakVector) {
  const std::pair<const char*, std::vector<uint8_t>> kWays[] = {
      {"left Ctrl + Scroll Lock", {0x1D, 0x46, 0xC6, 0x9D}},
      {"right Ctrl + Scroll Lock", {0xE0, 0x1D, 0x46, 0xC6, 0xE0, 0x9D}},
      {"Ctrl + Pause", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}},
  };
  for (const auto& [way, codes] : kWays) {
    SCOPED_TRACE(way);
    Machine fresh;
    BreakWatch watch;
    watch.m = &fresh;
    // Set before any code is sent; the default handler would end the program instead.
    fresh.SetVector(vec::kCtrlBreak, {&BreakWatch::Entry, &watch});
    fresh.PushScanCode(0x1E);  // a key typed ahead is thrown away
    fresh.PushScanCode(0x9E);
    for (uint8_t code : codes) fresh.PushScanCode(code);
    fresh.PushScanCode(0x30);  // the interrupt was ended: the next key arrives
    fresh.Poll();
    // One break press gives one call, though its release code follows in the same Poll.
    EXPECT_EQ(watch.calls, 1);
    EXPECT_EQ(watch.ring, std::vector<uint16_t>{0x0000});
    EXPECT_EQ(fresh.BiosReadKey(), 0x0000);
    // The B sent after the break, 0x3062, is translated without Ctrl, so the release of Ctrl was
    // taken in as well.
    EXPECT_EQ(fresh.BiosReadKey(), 0x3062);
    EXPECT_EQ(fresh.bda()[bda::kShiftFlags], 0) << "Scroll Lock is not toggled";
  }
}

// The break leaves the lambda from inside Tap as a ProgramEnd with exit code 0. Any other
// std::exception would make RunProgram return 1, so the code tells the two apart.
TEST_F(BiosKeyboard, CtrlBreakEndsAProgramUnderDosDefaultHandler) {
  bool went_on = false;
  const int code = RunProgram(m, [&] {
    Press(Named("LCtrl"));
    Tap(kScrollLock);
    went_on = true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(went_on);
}

TEST(KeyNames, NameEveryKeyOfTheHostsOnce) {
  const char* const kNames[] = {
      "A",      "B",         "C",         "D",         "E",        "F",         "G",
      "H",      "I",         "J",         "K",         "L",        "M",         "N",
      "O",      "P",         "Q",         "R",         "S",        "T",         "U",
      "V",      "W",         "X",         "Y",         "Z",        "0",         "1",
      "2",      "3",         "4",         "5",         "6",        "7",         "8",
      "9",      "F1",        "F2",        "F3",        "F4",       "F5",        "F6",
      "F7",     "F8",        "F9",        "F10",       "Esc",      "Enter",     "Space",
      "Tab",    "Backspace", "Minus",     "Equals",    "LBracket", "RBracket",  "Period",
      "Comma",  "Slash",     "Backslash", "Semicolon", "Quote",    "Backquote", "Up",
      "Down",   "Left",      "Right",     "Home",      "End",      "PgUp",      "PgDn",
      "Ins",    "Del",       "GrayPlus",  "GrayMinus", "LCtrl",    "RCtrl",     "LAlt",
      "LShift", "RShift"};
  // Make code and prefix together identify a key: RCtrl and LCtrl are both 0x1D and still count as
  // two.
  std::set<std::pair<int, bool>> seen;
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    const auto key = KeyByName(name);
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(seen.insert({key->make, key->extended}).second) << "two names, one key";
    EXPECT_TRUE(key->make >= 0x01 && key->make <= 0x53);
  }
  // Fixed points that the uniqueness check cannot give, since two swapped names would pass it. The
  // small "a" finds the A key.
  const std::pair<const char*, KeyCode> kSpots[] = {
      {"Esc", {0x01, false}},      {"E", {0x12, false}},         {"a", {0x1E, false}},
      {"F10", {0x44, false}},      {"Up", {0x48, true}},         {"Del", {0x53, true}},
      {"GrayPlus", {0x4E, false}}, {"GrayMinus", {0x4A, false}}, {"LCtrl", {0x1D, false}},
      {"RCtrl", {0x1D, true}},     {"Backquote", {0x29, false}}, {"RShift", {0x36, false}},
  };
  for (const auto& [name, want] : kSpots) EXPECT_EQ(KeyByName(name), want) << name;
  // Near misses get no key: "up" shows that longer names keep their case, and "Ctrl" that the side
  // must be given.
  for (const char* bad : {"", "F11", "up", "Ctrl", "AA", "Pause"})
    EXPECT_FALSE(KeyByName(bad).has_value()) << bad;
}

// Takes the place of the BIOS keyboard handler and keeps the raw bytes, so nothing is translated
// or put in the ring.
struct Recorder {
  Machine* m = nullptr;
  std::vector<uint8_t> codes;
  static void Entry(void* self) {
    auto& r = *static_cast<Recorder*>(self);
    r.codes.push_back(r.m->In(port::kKeyboardData));
    // Without this end-of-interrupt the controller would hold back further keyboard interrupts,
    // and only the first byte would be recorded.
    r.m->Out(port::kPicCommand, kEoiNonSpecific);
  }
};

TEST(KeyNames, PressAndReleaseSendTheSetOneSequence) {
  Machine m;
  Recorder rec;
  rec.m = &m;
  m.SetVector(vec::kKeyboard, {&Recorder::Entry, &rec});
  PressKey(m, {0x48, true});
  ReleaseKey(m, {0x48, true});
  PressKey(m, {0x2C, false});
  ReleaseKey(m, {0x2C, false});
  m.Poll();
  // A release is the make code with bit 7 set, 0x48 + 0x80 = 0xC8, and an extended key repeats its
  // E0 before it. One Poll delivers all six bytes.
  EXPECT_EQ(rec.codes, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8, 0x2C, 0xAC}));
}

// Typing any printable character the way the hosts do gives that character.
TEST_F(BiosKeyboard, KeyForCharTypesEveryPrintableCharacter) {
  const KeyCode shift = Named("LShift");
  for (int c = 0x20; c <= 0x7E; ++c) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c)));
    const auto key = KeyForChar(static_cast<char>(c));
    ASSERT_TRUE(key.has_value());
    // The second half of the pair says whether Shift must be held; the first is the key to tap.
    if (key->second) Press(shift);
    Tap(key->first);
    if (key->second) Release(shift);
    const auto keys = Drain();
    ASSERT_EQ(keys.size(), 1u);
    // Only the character is compared, because the scan code depends on which key carries it.
    EXPECT_EQ(keys[0] & 0xFF, c);
  }
  // Checked by key and not by typing, since Enter yields 0x0D and not the 0x0A that was asked for.
  const auto enter = KeyForChar('\n');
  ASSERT_TRUE(enter.has_value());
  EXPECT_EQ(enter->first, Named("Enter"));
  EXPECT_FALSE(enter->second);
  EXPECT_FALSE(KeyForChar('\x01').has_value());
  EXPECT_FALSE(KeyForChar('\x7F').has_value());
  // A character above 0x7F is negative where char is signed, and must still be refused.
  EXPECT_FALSE(KeyForChar('\xE9').has_value());
}

// The translation on its own, where the interrupt path cannot reach:
// Shift+PrtSc is Print Screen, not a key.
TEST(TranslateMake, PrintScreenAndUnknownCodesGiveNoKey) {
  // The last argument is the shift byte. BiosKey lists the character first, so {0x2A, 0x37} is "*"
  // with scan code 0x37, the reverse of the order in a ring word.
  EXPECT_EQ(TranslateMake(0x37, false, 0), (BiosKey{0x2A, 0x37}));
  EXPECT_EQ(TranslateMake(0x37, false, shift::kLeftShift), std::nullopt);
  EXPECT_EQ(TranslateMake(0x37, false, shift::kCtrl), (BiosKey{0x00, 0x72}));
  // Tried with and without the prefix, as each form is looked up under the same make code and
  // neither may yield a key.
  for (uint8_t make : {0x00, 0x54, 0x57, 0x58, 0x7F}) {
    EXPECT_EQ(TranslateMake(make, false, 0), std::nullopt) << int{make};
    EXPECT_EQ(TranslateMake(make, true, 0), std::nullopt) << int{make};
  }
}

}  // namespace
}  // namespace platform
