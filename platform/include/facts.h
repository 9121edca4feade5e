// Fixed facts of the PC that several devices share: the timer's input
// clock, port numbers, interrupt vectors, BIOS data area offsets, shift-state
// bits and DOS error codes.
#pragma once

#include <cstdint>

namespace platform {

// The 8254's input clock (14.31818 MHz / 12), the unit of machine time.
inline constexpr uint32_t kPitHz = 1193181;

//   port  device
//   20h   8259 command (end of interrupt)
//   40h   8254 counter 0: IRQ0
//   41h   8254 counter 1: memory refresh, not wired here
//   42h   8254 counter 2: the speaker
//   43h   8254 control word
//   60h   keyboard controller data: the last scan code
//   61h   port B: timer 2 gate (bit 0), speaker data (bit 1)
namespace port {
inline constexpr uint16_t kPicCommand = 0x20;
inline constexpr uint16_t kPit0 = 0x40;
inline constexpr uint16_t kPit1 = 0x41;
inline constexpr uint16_t kPit2 = 0x42;
inline constexpr uint16_t kPitMode = 0x43;
inline constexpr uint16_t kKeyboardData = 0x60;
inline constexpr uint16_t kPortB = 0x61;
}  // namespace port

// Port 61h bits that reach the speaker.
inline constexpr uint8_t kTimer2Gate = 0x01;
inline constexpr uint8_t kSpeakerData = 0x02;

namespace vec {
inline constexpr uint8_t kTimer = 0x08;
inline constexpr uint8_t kKeyboard = 0x09;
inline constexpr uint8_t kCtrlBreak = 0x23;
inline constexpr uint8_t kMouse = 0x33;
}  // namespace vec

// Offsets in the BIOS data area (segment 40h).
namespace bda {
inline constexpr uint16_t kEquipment = 0x10;  // word; bits 4-5 = 11: monochrome
inline constexpr uint16_t kShiftFlags = 0x17;
inline constexpr uint16_t kShiftFlags2 = 0x18;
inline constexpr uint16_t kKeyHead = 0x1A;
inline constexpr uint16_t kKeyTail = 0x1C;
inline constexpr uint16_t kKeyBuffer = 0x1E;
inline constexpr uint16_t kKeyBufferEnd = 0x3E;
inline constexpr uint16_t kTickCount = 0x6C;  // dword
inline constexpr uint16_t kMidnight = 0x70;
inline constexpr uint16_t kSize = 0x100;
}  // namespace bda

// Shift-state bits of bda::kShiftFlags and bda::kShiftFlags2.
namespace shift {
inline constexpr uint8_t kRightShift = 0x01;
inline constexpr uint8_t kLeftShift = 0x02;
inline constexpr uint8_t kCtrl = 0x04;
inline constexpr uint8_t kAlt = 0x08;
inline constexpr uint8_t kScrollLock = 0x10;
inline constexpr uint8_t kNumLock = 0x20;
inline constexpr uint8_t kCapsLock = 0x40;
inline constexpr uint8_t kInsert = 0x80;
// second byte
inline constexpr uint8_t kLeftCtrlDown = 0x01;
inline constexpr uint8_t kLeftAltDown = 0x02;
}  // namespace shift

// DOS error codes the file services return (0 = success).
namespace doserr {
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kNoMemory = 8;
inline constexpr uint16_t kInvalidDrive = 15;
inline constexpr uint16_t kNoMoreFiles = 18;
inline constexpr uint16_t kWriteProtected = 19;
inline constexpr uint16_t kWriteFault = 29;
inline constexpr uint16_t kReadFault = 30;
inline constexpr uint16_t kGeneralFailure = 31;
}  // namespace doserr

}  // namespace platform
