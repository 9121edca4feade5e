#include "bios_keyboard.h"

#include <array>

#include "machine.h"

namespace platform {

namespace {

// One row of the translation: the key word (scan << 8 | char) in each shift
// state, 0 where the BIOS stores nothing.
struct Row {
  uint16_t normal, shifted, ctrl, alt;
  uint8_t lock;  // the lock toggle that swaps normal and shifted
};

constexpr uint8_t kCaps = shift::kCapsLock;
constexpr uint8_t kNum = shift::kNumLock;

// Make codes 00h-53h as an original PC/AT BIOS translates them for INT 16h
// function 0. Ctrl with the keypad's Up, Down, 5, Ins, Del, - and + has no
// code on that keyboard; the enhanced codes for them exist only for function
// 10h, so they are absent here. Shift with * is Print Screen, not a key.
constexpr std::array<Row, 0x54> kRows = {{
    {0, 0, 0, 0, 0},                          // 00
    {0x011B, 0x011B, 0x011B, 0, 0},           // Esc
    {0x0231, 0x0221, 0, 0x7800, 0},           // 1 !
    {0x0332, 0x0340, 0x0300, 0x7900, 0},      // 2 @
    {0x0433, 0x0423, 0, 0x7A00, 0},           // 3 #
    {0x0534, 0x0524, 0, 0x7B00, 0},           // 4 $
    {0x0635, 0x0625, 0, 0x7C00, 0},           // 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00, 0},      // 6 ^
    {0x0837, 0x0826, 0, 0x7E00, 0},           // 7 &
    {0x0938, 0x092A, 0, 0x7F00, 0},           // 8 *
    {0x0A39, 0x0A28, 0, 0x8000, 0},           // 9 (
    {0x0B30, 0x0B29, 0, 0x8100, 0},           // 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200, 0},      // - _
    {0x0D3D, 0x0D2B, 0, 0x8300, 0},           // = +
    {0x0E08, 0x0E08, 0x0E7F, 0, 0},           // Backspace
    {0x0F09, 0x0F00, 0, 0, 0},                // Tab
    {0x1071, 0x1051, 0x1011, 0x1000, kCaps},  // Q
    {0x1177, 0x1157, 0x1117, 0x1100, kCaps},  // W
    {0x1265, 0x1245, 0x1205, 0x1200, kCaps},  // E
    {0x1372, 0x1352, 0x1312, 0x1300, kCaps},  // R
    {0x1474, 0x1454, 0x1414, 0x1400, kCaps},  // T
    {0x1579, 0x1559, 0x1519, 0x1500, kCaps},  // Y
    {0x1675, 0x1655, 0x1615, 0x1600, kCaps},  // U
    {0x1769, 0x1749, 0x1709, 0x1700, kCaps},  // I
    {0x186F, 0x184F, 0x180F, 0x1800, kCaps},  // O
    {0x1970, 0x1950, 0x1910, 0x1900, kCaps},  // P
    {0x1A5B, 0x1A7B, 0x1A1B, 0, 0},           // [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0, 0},           // ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0, 0},           // Enter
    {0, 0, 0, 0, 0},                          // Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00, kCaps},  // A
    {0x1F73, 0x1F53, 0x1F13, 0x1F00, kCaps},  // S
    {0x2064, 0x2044, 0x2004, 0x2000, kCaps},  // D
    {0x2166, 0x2146, 0x2106, 0x2100, kCaps},  // F
    {0x2267, 0x2247, 0x2207, 0x2200, kCaps},  // G
    {0x2368, 0x2348, 0x2308, 0x2300, kCaps},  // H
    {0x246A, 0x244A, 0x240A, 0x2400, kCaps},  // J
    {0x256B, 0x254B, 0x250B, 0x2500, kCaps},  // K
    {0x266C, 0x264C, 0x260C, 0x2600, kCaps},  // L
    {0x273B, 0x273A, 0, 0, 0},                // ; :
    {0x2827, 0x2822, 0, 0, 0},                // ' "
    {0x2960, 0x297E, 0, 0, 0},                // ` ~
    {0, 0, 0, 0, 0},                          // left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0, 0},           // \ |
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00, kCaps},  // Z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00, kCaps},  // X
    {0x2E63, 0x2E43, 0x2E03, 0x2E00, kCaps},  // C
    {0x2F76, 0x2F56, 0x2F16, 0x2F00, kCaps},  // V
    {0x3062, 0x3042, 0x3002, 0x3000, kCaps},  // B
    {0x316E, 0x314E, 0x310E, 0x3100, kCaps},  // N
    {0x326D, 0x324D, 0x320D, 0x3200, kCaps},  // M
    {0x332C, 0x333C, 0, 0, 0},                // , <
    {0x342E, 0x343E, 0, 0, 0},                // . >
    {0x352F, 0x353F, 0, 0, 0},                // / ?
    {0, 0, 0, 0, 0},                          // right Shift
    {0x372A, 0, 0x7200, 0, 0},                // * PrtSc
    {0, 0, 0, 0, 0},                          // Alt
    {0x3920, 0x3920, 0x3920, 0x3920, 0},      // Space
    {0, 0, 0, 0, 0},                          // Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800, 0},      // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900, 0},      // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00, 0},      // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00, 0},      // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00, 0},      // F5
    {0x4000, 0x5900, 0x6300, 0x6D00, 0},      // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00, 0},      // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00, 0},      // F8
    {0x4300, 0x5C00, 0x6600, 0x7000, 0},      // F9
    {0x4400, 0x5D00, 0x6700, 0x7100, 0},      // F10
    {0, 0, 0, 0, 0},                          // Num Lock
    {0, 0, 0, 0, 0},                          // Scroll Lock
    {0x4700, 0x4737, 0x7700, 0, kNum},        // 7 Home
    {0x4800, 0x4838, 0, 0, kNum},             // 8 Up
    {0x4900, 0x4939, 0x8400, 0, kNum},        // 9 PgUp
    {0x4A2D, 0x4A2D, 0, 0, 0},                // gray -
    {0x4B00, 0x4B34, 0x7300, 0, kNum},        // 4 Left
    {0, 0x4C35, 0, 0, kNum},                  // 5
    {0x4D00, 0x4D36, 0x7400, 0, kNum},        // 6 Right
    {0x4E2B, 0x4E2B, 0, 0, 0},                // gray +
    {0x4F00, 0x4F31, 0x7500, 0, kNum},        // 1 End
    {0x5000, 0x5032, 0, 0, kNum},             // 2 Down
    {0x5100, 0x5133, 0x7600, 0, kNum},        // 3 PgDn
    {0x5200, 0x5230, 0, 0, kNum},             // 0 Ins
    {0x5300, 0x532E, 0, 0, kNum},             // . Del
}};

std::optional<BiosKey> FromWord(uint16_t word) {
  if (word == 0) return std::nullopt;
  return BiosKey{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
}

bool IsGrayCursorKey(uint8_t make) {
  return make >= 0x47 && make <= 0x53 && make != 0x4A && make != 0x4C && make != 0x4E;
}

// The keypad digit a make code types with Alt held, or -1.
int KeypadDigit(uint8_t make) {
  constexpr std::array<uint8_t, 10> kDigitKeys = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                  0x4C, 0x4D, 0x47, 0x48, 0x49};
  for (int d = 0; d < 10; ++d)
    if (kDigitKeys[d] == make) return d;
  return -1;
}

// Ctrl is held while either Ctrl key is, and the same for Alt; which one is
// down lives in 18h (left) and 96h (right).
void SetEither(uint8_t* b, uint8_t shift17_bit, uint8_t left18, uint8_t right96) {
  const bool held = (b[bda::kShiftFlags2] & left18) || (b[bda::kKeyboardFlags3] & right96);
  b[bda::kShiftFlags] = static_cast<uint8_t>(held ? b[bda::kShiftFlags] | shift17_bit
                                                  : b[bda::kShiftFlags] & ~shift17_bit);
}

void SetBit(uint8_t& byte, uint8_t bit, bool on) {
  byte = static_cast<uint8_t>(on ? byte | bit : byte & ~bit);
}

// What the handler does with one scan code. Ending the interrupt is left to
// the caller unless this says it has done it already.
enum class Done { NeedsEoi, EoiSent };

Done CtrlBreak(Machine& m) {
  // The BIOS empties the ring and leaves a dummy key in it.
  m.SetBdaWord(bda::kKeyHead, bda::kKeyBuffer);
  m.SetBdaWord(bda::kKeyTail, bda::kKeyBuffer);
  m.bda()[bda::kBreakFlag] |= 0x80;
  m.BiosStoreKey(0, 0);
  // End the interrupt first: DOS's handler does not come back.
  m.Out(port::kPicCommand, kEoiNonSpecific);
  m.CallHandler(m.GetVector(vec::kCtrlBreak));
  return Done::EoiSent;
}

Done Process(Machine& m, uint8_t code, bool& prefix) {
  uint8_t* b = m.bda();
  uint8_t& f17 = b[bda::kShiftFlags];
  uint8_t& f18 = b[bda::kShiftFlags2];
  uint8_t& f96 = b[bda::kKeyboardFlags3];

  // Pause sends E1 1D 45 (E1 9D C5 on release); the machine never halts for
  // it, but its 1D must not count as Ctrl.
  if (f96 & shift::kLastE1) {
    if ((code & 0x7F) != 0x1D) f96 &= static_cast<uint8_t>(~shift::kLastE1);
    return Done::NeedsEoi;
  }
  if (code == 0xE0) {
    prefix = true;
    return Done::NeedsEoi;
  }
  if (code == 0xE1) {
    prefix = false;
    f96 |= shift::kLastE1;
    return Done::NeedsEoi;
  }

  const bool extended = prefix;
  prefix = false;
  const bool release = code & 0x80;
  const auto make = static_cast<uint8_t>(code & 0x7F);

  switch (make) {
    case 0x2A:
    case 0x36:
      // An enhanced keyboard wraps gray keys in E0 2A / E0 AA to undo the
      // shift state; the shift keys themselves never come with E0.
      if (!extended) SetBit(f17, make == 0x2A ? shift::kLeftShift : shift::kRightShift, !release);
      return Done::NeedsEoi;
    case 0x1D:
      if (extended)
        SetBit(f96, shift::kRightCtrlDown, !release);
      else
        SetBit(f18, shift::kLeftCtrlDown, !release);
      SetEither(b, shift::kCtrl, shift::kLeftCtrlDown, shift::kRightCtrlDown);
      return Done::NeedsEoi;
    case 0x38:
      if (extended)
        SetBit(f96, shift::kRightAltDown, !release);
      else
        SetBit(f18, shift::kLeftAltDown, !release);
      SetEither(b, shift::kAlt, shift::kLeftAltDown, shift::kRightAltDown);
      // Letting go of Alt types the character of the keypad digits.
      if (release && !(f17 & shift::kAlt) && b[bda::kAltKeypad] != 0) {
        m.BiosStoreKey(b[bda::kAltKeypad], 0);
        b[bda::kAltKeypad] = 0;
      }
      return Done::NeedsEoi;
    case 0x3A:
    case 0x45:
    case 0x46: {
      if (extended) {
        // E0 46 is Ctrl+Pause, the enhanced keyboard's Break.
        if (make == 0x46 && !release) return CtrlBreak(m);
        return Done::NeedsEoi;
      }
      const uint8_t bit = make == 0x3A   ? shift::kCapsLock
                          : make == 0x45 ? shift::kNumLock
                                         : shift::kScrollLock;
      static_assert(shift::kCapsLockDown == shift::kCapsLock &&
                    shift::kNumLockDown == shift::kNumLock &&
                    shift::kScrollLockDown == shift::kScrollLock);
      if (release) {
        f18 &= static_cast<uint8_t>(~bit);
        return Done::NeedsEoi;
      }
      if (f17 & shift::kCtrl) {
        // With Ctrl the lock keys are Pause and Break, and toggle nothing.
        if (make == 0x46 && !(f17 & shift::kAlt)) return CtrlBreak(m);
        return Done::NeedsEoi;
      }
      if (f18 & bit) return Done::NeedsEoi;  // auto-repeat toggles nothing
      f18 |= bit;
      f17 ^= bit;
      return Done::NeedsEoi;
    }
    case 0x54:
      if (!extended) SetBit(f18, shift::kSysReqDown, !release);
      return Done::NeedsEoi;
    case 0x52:
      if (release) {
        f18 &= static_cast<uint8_t>(~shift::kInsertDown);
        return Done::NeedsEoi;
      }
      break;
    default: break;
  }
  if (release) return Done::NeedsEoi;

  if (f17 & shift::kAlt) {
    const int digit = extended ? -1 : KeypadDigit(make);
    if (digit >= 0) {
      b[bda::kAltKeypad] = static_cast<uint8_t>(b[bda::kAltKeypad] * 10 + digit);
      return Done::NeedsEoi;
    }
    b[bda::kAltKeypad] = 0;
  }

  const auto key = TranslateMake(make, extended, f17);
  if (!key) return Done::NeedsEoi;
  if (make == 0x52 && key->ch == 0) {
    // Insert, not the keypad's 0: it toggles once per press; repeats are
    // swallowed.
    if (f18 & shift::kInsertDown) return Done::NeedsEoi;
    f18 |= shift::kInsertDown;
    f17 ^= shift::kInsert;
  }
  m.BiosStoreKey(key->ch, key->scan);  // a full ring drops the key
  return Done::NeedsEoi;
}

}  // namespace

std::optional<BiosKey> TranslateMake(uint8_t make, bool extended, uint8_t shift17) {
  const bool alt = shift17 & shift::kAlt;
  const bool ctrl = shift17 & shift::kCtrl;
  const bool shifted = shift17 & (shift::kLeftShift | shift::kRightShift);

  if (extended) {
    // The enhanced keyboard's gray keys give their keypad twins' codes as if
    // Num Lock were off; with Alt, and where the twin has no Ctrl code, only
    // function 10h sees them.
    if (IsGrayCursorKey(make)) {
      if (alt) return std::nullopt;
      return FromWord(ctrl ? kRows[make].ctrl : kRows[make].normal);
    }
    if (make == 0x1C) {  // keypad Enter
      if (alt) return std::nullopt;
      return FromWord(ctrl ? 0x1C0A : 0x1C0D);
    }
    if (make == 0x35) {  // keypad /
      if (alt || ctrl) return std::nullopt;
      return FromWord(0x352F);
    }
    return std::nullopt;
  }

  if (make >= kRows.size()) return std::nullopt;
  const Row& row = kRows[make];
  if (alt) return FromWord(row.alt);
  if (ctrl) return FromWord(row.ctrl);
  const bool locked = (shift17 & row.lock) != 0;
  return FromWord(shifted != locked ? row.shifted : row.normal);
}

void Machine::BiosKeyboardHandler(void* self) {
  auto& m = *static_cast<Machine*>(self);
  const uint8_t code = m.In(port::kKeyboardData);
  if (Process(m, code, m.extended_prefix_) == Done::NeedsEoi)
    m.Out(port::kPicCommand, kEoiNonSpecific);
}

}  // namespace platform
