/*
 * Checks the key stream, the stuffing of keys and the modifier tests on a bare Machine. Keys go in
 * through BiosStoreKey or StuffKey and come out through ReadKey. The ring tests also look at the
 * head and tail words, since the wrap and the full ring depend on where those stand.
 */
#include "keyboard.h"

#include <gtest/gtest.h>

namespace keyboard {
namespace {

using platform::Machine;

int Count(Machine& m) {
  int d = m.BdaWord(platform::bda::kKeyTail) - m.BdaWord(platform::bda::kKeyHead);
  // A wrapped tail makes the difference negative; adding the ring's 32 bytes mends it. Head 0x20
  // and tail 0x1E give -2, then 30, so 15 keys.
  return (d < 0 ? d + 32 : d) / 2;
}

TEST(ReadKey, AnExtendedKeyIsZeroThenItsCode) {
  Machine m;
  KeyboardUnit k;
  m.BiosStoreKey(0, 0x3B);  // F1
  m.BiosStoreKey('a', 0x1E);
  EXPECT_EQ(ReadKey(m, k), 0);
  // The ring still holds 'a' here, but the pending code alone would be enough.
  EXPECT_TRUE(KeyPressed(m, k));
  EXPECT_EQ(ReadKey(m, k), 59);
  EXPECT_EQ(ReadKey(m, k), 'a');
  EXPECT_FALSE(KeyPressed(m, k));
}

TEST(FlushKeyboard, DropsThePendingCodeToo) {
  Machine m;
  KeyboardUnit k;
  m.BiosStoreKey(0, 0x3B);
  m.BiosStoreKey('x', 0x2D);
  EXPECT_EQ(ReadKey(m, k), 0);
  FlushKeyboard(m, k);
  EXPECT_FALSE(KeyPressed(m, k));
  m.BiosStoreKey('y', 0x15);
  // A code left pending would come out here as 0x3B, before the 'y'.
  EXPECT_EQ(ReadKey(m, k), 'y');
}

TEST(StuffKey, AFullRingLosesItsNewestKey) {
  Machine m;
  KeyboardUnit k;
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(m.BiosStoreKey(static_cast<uint8_t>('a' + i), 0));
  ASSERT_FALSE(m.BiosStoreKey('!', 0)) << "the ring holds 15 keys";
  StuffKey(m, 0, 141);
  EXPECT_EQ(Count(m), 15);
  // Only 'a' to 'n' are left; 'o', the fifteenth, gave its slot to the stuffed key.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(ReadKey(m, k), 'a' + i);
  EXPECT_EQ(ReadKey(m, k), 0);
  EXPECT_EQ(ReadKey(m, k), 141);
}

TEST(StuffKey, WrapsFromTheLastSlot) {
  Machine m;
  KeyboardUnit k;
  // Walk head and tail to the last slot.
  for (int i = 0; i < 15; ++i) {
    m.BiosStoreKey('.', 0);
    ReadKey(m, k);
  }
  // Fifteen steps of two bytes from 0x1E.
  ASSERT_EQ(m.BdaWord(platform::bda::kKeyTail), 0x3C);
  StuffKey(m, 'q', 0x10);
  EXPECT_EQ(m.BdaWord(platform::bda::kKeyTail), 0x1E);
  EXPECT_EQ(ReadKey(m, k), 'q');
}

TEST(StuffKey, FullWithTheTailAtTheFirstSlot) {
  Machine m;
  KeyboardUnit k;
  // Head at the second slot, tail wrapped round to the first: full (d = -2).
  m.BiosStoreKey('.', 0);
  // Reading the key moves the head to 0x20, so the fifteen keys that follow bring the tail round
  // to 0x1E.
  ReadKey(m, k);
  for (int i = 0; i < 15; ++i) m.BiosStoreKey(static_cast<uint8_t>('a' + i), 0);
  ASSERT_EQ(m.BdaWord(platform::bda::kKeyTail), 0x1E);
  // Here the tail must step back across the start of the ring, from 0x1E to 0x3C, to find the
  // newest key.
  StuffKey(m, 'Z', 0);
  EXPECT_EQ(Count(m), 15);
  for (int i = 0; i < 14; ++i) ReadKey(m, k);
  EXPECT_EQ(ReadKey(m, k), 'Z');
}

TEST(Modifiers, ReadFromBothShiftBytes) {
  Machine m;
  struct Case {
    uint8_t b17, b18;
    bool ctrl, alt, shift;
  } cases[] = {
      {0x04, 0x00, true, false, false},  // right Ctrl alone
      {0x04, 0x01, true, false, false},  // left Ctrl
      {0x00, 0x01, true, false, false},
      {0x08, 0x00, false, true, false},
      {0x00, 0x02, false, true, false},
      {0x01, 0x00, false, false, true},
      {0x02, 0x00, false, false, true},
      {0x70, 0x00, false, false, false},  // the lock toggles are not modifiers
  };
  for (const auto& c : cases) {
    // Both bytes are set anew for each case, so no flag carries over from the one before.
    m.bda()[0x17] = c.b17;
    m.bda()[0x18] = c.b18;
    EXPECT_EQ(CtrlHeld(m), c.ctrl) << int(c.b17) << "/" << int(c.b18);
    EXPECT_EQ(AltHeld(m), c.alt) << int(c.b17) << "/" << int(c.b18);
    EXPECT_EQ(ShiftHeld(m), c.shift) << int(c.b17) << "/" << int(c.b18);
  }
}

}  // namespace
}  // namespace keyboard
