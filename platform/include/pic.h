// The 8259 interrupt controller, as far as the BIOS and the program here use
// it: request and in-service bits and the end-of-interrupt commands. There
// is no mask and no priority between lines: a line waits only for its own
// end of interrupt.
#pragma once

#include <cstdint>

namespace platform {

// Commands written to the command port (OCW2) that end an interrupt:
//
//   20h        non-specific: ends the lowest-numbered line in service
//   60h + n    specific: ends line n
//
// Anything else written there is ignored.
inline constexpr uint8_t kEoiNonSpecific = 0x20;
inline constexpr uint8_t kEoiSpecific = 0x60;
inline constexpr uint8_t kEoiIrq0 = kEoiSpecific + 0;
inline constexpr uint8_t kEoiIrq1 = kEoiSpecific + 1;

class Pic8259 {
 public:
  static constexpr int kLines = 8;

  // The line rose; the request stays until it is acknowledged.
  void Request(int line) { irr_ |= Bit(line); }
  // Requested and not in service: the CPU may take it.
  bool Ready(int line) const { return (irr_ & Bit(line)) && !(isr_ & Bit(line)); }
  // The CPU takes the interrupt: the request goes into service.
  void Acknowledge(int line) {
    irr_ &= static_cast<uint8_t>(~Bit(line));
    isr_ |= Bit(line);
  }
  void WriteCommand(uint8_t value) {
    if (value == kEoiNonSpecific) {
      isr_ &= static_cast<uint8_t>(isr_ - 1);  // the lowest set bit
    } else if ((value & 0xF8) == kEoiSpecific) {
      isr_ &= static_cast<uint8_t>(~Bit(value & 7));
    }
  }
  bool requested(int line) const { return irr_ & Bit(line); }
  bool in_service(int line) const { return isr_ & Bit(line); }

 private:
  static uint8_t Bit(int line) { return static_cast<uint8_t>(1u << line); }
  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
};

}  // namespace platform
