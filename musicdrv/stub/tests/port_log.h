// Port writes as the music driver makes them, tagged with the fast tick
// they fall in, and the C++ driver run the 8086 code is held against.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform.h"

namespace stubtest {

struct PortWrite {
  uint64_t tick;  // timer interrupts taken before the write
  uint16_t port;
  uint8_t value;
  uint64_t clock;  // machine time; differs between runs, never compared
};

// A log cut where the driver takes the timer over (its channel 0 mode
// write), ticks counted from there.
struct DriverLog {
  std::size_t latches = 0;           // channel 0 latch commands before
  std::vector<PortWrite> stray;      // other writes before, but for EOIs
  std::vector<PortWrite> from_open;  // from the mode write on
};
DriverLog Normalise(std::span<const PortWrite> writes);

// The two logs agree write for write and tick for tick from the moment the
// driver takes the timer over; before that, in the number of latches only.
testing::AssertionResult SameWrites(std::span<const PortWrite> stub,
                                    std::span<const PortWrite> reference);

struct CppRun {
  std::vector<PortWrite> writes;
  uint16_t melody_size = 0;
  uint32_t timer_reload = 0;  // channel 0 after CloseMusic
};

// The C++ driver playing `image` as the self-playing program does: open,
// select, run 1..n, wait for the end (or halt after fast tick `halt_after`,
// counted from the timer take-over), close. `timer_divisor` is what channel
// 0 runs with before.
CppRun RunCppDriver(std::span<const uint8_t> image, uint32_t timer_divisor = 65536,
                    std::optional<uint64_t> halt_after = std::nullopt);

// Channel 0 as the BIOS, or a program before, left it running.
void SetTimerDivisor(platform::Machine& machine, uint32_t divisor);

}  // namespace stubtest
