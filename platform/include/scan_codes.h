// The PC keyboard's codes by name: the make codes port 60h reads, the
// second byte INT 16h gives for a key without a character, and the
// characters of the control keys.
#pragma once

#include <cstdint>

namespace platform {

// Set-1 make codes; a key's break code is its make code | kBreak.
namespace scan {
inline constexpr uint8_t kBreak = 0x80;
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kEsc = 0x01, k1 = 0x02, k2 = 0x03, k4 = 0x05, k5 = 0x06, k7 = 0x08,
                         k8 = 0x09, k9 = 0x0A, kMinus = 0x0C, kEquals = 0x0D, kTab = 0x0F;
inline constexpr uint8_t kQ = 0x10, kW = 0x11, kE = 0x12, kR = 0x13, kT = 0x14, kY = 0x15,
                         kU = 0x16, kI = 0x17, kO = 0x18, kP = 0x19, kLBracket = 0x1A,
                         kRBracket = 0x1B, kEnter = 0x1C, kSpace = 0x39;
// Right Ctrl and right Alt are these behind an E0h prefix.
inline constexpr uint8_t kCtrl = 0x1D, kLeftShift = 0x2A, kRightShift = 0x36, kAlt = 0x38;
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kGrayMinus = 0x4A, kGrayPlus = 0x4E;
inline constexpr uint8_t kUp = 0x48, kDown = 0x50;
}  // namespace scan

// INT 16h's code for a key that types no character (its character byte is 0).
namespace ext {
inline constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40,
                         kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
inline constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                         kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
inline constexpr uint8_t kCtrlF1 = 0x5E, kCtrlF2 = 0x5F, kCtrlF3 = 0x60, kCtrlF4 = 0x61,
                         kCtrlF9 = 0x66;
inline constexpr uint8_t kAltF1 = 0x68, kAltF2 = 0x69, kAltF3 = 0x6A, kAltF4 = 0x6B, kAltF5 = 0x6C,
                         kAltF6 = 0x6D, kAltF7 = 0x6E, kAltF8 = 0x6F, kAltF9 = 0x70, kAltF10 = 0x71;
inline constexpr uint8_t kCtrlLeft = 0x73, kCtrlRight = 0x74, kCtrlEnd = 0x75, kCtrlPgDn = 0x76,
                         kCtrlHome = 0x77, kCtrlPgUp = 0x84;
// An 83/84-key BIOS gives none of these four; the editor's keyboard hook
// and its mouse menu put them into the ring themselves.
inline constexpr uint8_t kCtrlUp = 0x8D, kCtrlGrayMinus = 0x8E, kCtrlGrayPlus = 0x90,
                         kCtrlDown = 0x91;
// Alt+Backspace: an enhanced keyboard's code, which this BIOS does not give
// either; Alt+Shift+Backspace has none anywhere, so the editor's hook uses
// a code no key has.
inline constexpr uint8_t kAltBackspace = 0x0E;
inline constexpr uint8_t kAltShiftBackspace = 0xF0;
}  // namespace ext

// The characters of the control keys.
namespace ascii {
inline constexpr uint8_t kCtrlG = 0x07, kBackspace = 0x08, kEnter = 0x0D, kCtrlZ = 0x1A,
                         kEsc = 0x1B;
}  // namespace ascii

}  // namespace platform
