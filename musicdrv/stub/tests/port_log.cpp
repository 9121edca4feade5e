/*
 * Runs the C++ music driver on a stepped virtual machine and compares port logs with each other.
 * RunCppDriver records the port writes, numbering them with a tick count that an interposed timer
 * handler keeps. SameWrites passes both logs through Normalise, which cuts them at the driver's
 * mode write and counts ticks from there, then looks for the first difference in tick, port or
 * value. Clock times are left out, as the two runs spend time differently. SetTimerDivisor has to
 * come before the trace is set, or its own mode write would pass for the take-over.
 */
#include "port_log.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "music_driver.h"

namespace stubtest {

namespace {

constexpr uint16_t kPitMode = platform::port::kPitMode;
constexpr uint8_t kTakeOverMode = 0x36;  // channel 0, mode 3: the driver's own rate
constexpr uint8_t kLatch = 0x00;

std::string Describe(const PortWrite& w) {
  char text[48];
  std::snprintf(text, sizeof text, "tick %llu: %02Xh <- %02Xh",
                static_cast<unsigned long long>(w.tick), w.port, w.value);
  return text;
}

bool Same(const PortWrite& a, const PortWrite& b) {
  return a.tick == b.tick && a.port == b.port && a.value == b.value;
}

// Counts timer interrupts on their way into the driver's handler.
struct TickCounter {
  platform::Vector inner;
  uint64_t* ticks;
};

void CountTick(void* context) {
  auto& c = *static_cast<TickCounter*>(context);
  // Counted before the handler runs, so writes made inside it carry the new tick, as they do after
  // RealModePc::TakeIrq0.
  ++*c.ticks;
  c.inner.entry(c.inner.context);
}

}  // namespace

DriverLog Normalise(std::span<const PortWrite> writes) {
  DriverLog log;
  std::size_t i = 0;
  for (; i < writes.size(); ++i) {
    const PortWrite& w = writes[i];
    if (w.port == kPitMode && w.value == kTakeOverMode) break;
    if (w.port == kPitMode && w.value == kLatch)
      ++log.latches;
    else if (w.port != platform::port::kPicCommand)
      log.stray.push_back(w);
  }
  // No take-over found: from_open stays empty, which SameWrites reports as a failure of its own.
  if (i == writes.size()) return log;
  const uint64_t base = writes[i].tick;
  for (; i < writes.size(); ++i) {
    PortWrite w = writes[i];
    w.tick -= base;
    log.from_open.push_back(w);
  }
  return log;
}

testing::AssertionResult SameWrites(std::span<const PortWrite> stub,
                                    std::span<const PortWrite> reference) {
  const DriverLog a = Normalise(stub);
  const DriverLog b = Normalise(reference);
  if (a.from_open.empty() || b.from_open.empty())
    return testing::AssertionFailure()
           << "a driver never took the timer over (8086: " << a.from_open.size()
           << " writes, C++: " << b.from_open.size() << ")";
  if (a.latches != b.latches)
    return testing::AssertionFailure()
           << "channel 0 latched " << a.latches << " times by the 8086 driver, " << b.latches
           << " by the C++ one";
  if (!a.stray.empty() || !b.stray.empty())
    return testing::AssertionFailure()
           << "writes before the take-over besides latches and EOIs: 8086 "
           << (a.stray.empty() ? "none" : Describe(a.stray.front())) << ", C++ "
           << (b.stray.empty() ? "none" : Describe(b.stray.front()));
  const std::size_t n = std::min(a.from_open.size(), b.from_open.size());
  std::size_t first = 0;
  while (first < n && Same(a.from_open[first], b.from_open[first])) ++first;
  if (first == n && a.from_open.size() == b.from_open.size()) return testing::AssertionSuccess();
  std::ostringstream out;
  out << "the logs differ from write " << first << " of " << a.from_open.size() << " (8086) and "
      << b.from_open.size() << " (C++):\n";
  // Shows up to four writes before the difference and four from it on: first = 10 prints 6 to 13.
  // The test keeps the unsigned subtraction from wrapping when first is below 4.
  const std::size_t from = first < 4 ? 0 : first - 4;
  for (std::size_t i = from; i < first + 4; ++i) {
    out << (i == first ? " > " : "   ") << "8086 "
        << (i < a.from_open.size() ? Describe(a.from_open[i]) : std::string("(end)")) << "   C++ "
        << (i < b.from_open.size() ? Describe(b.from_open[i]) : std::string("(end)")) << "\n";
  }
  return testing::AssertionFailure() << out.str();
}

void SetTimerDivisor(platform::Machine& machine, uint32_t divisor) {
  if (divisor == 65536) return;  // as the BIOS leaves it
  machine.Out(kPitMode, kTakeOverMode);
  // Mode 36h takes the count low byte first: 32768 goes out as 00h, 80h.
  machine.Out(platform::port::kPit0, static_cast<uint8_t>(divisor));
  machine.Out(platform::port::kPit0, static_cast<uint8_t>(divisor >> 8));
}

CppRun RunCppDriver(std::span<const uint8_t> image, uint32_t timer_divisor,
                    std::optional<uint64_t> halt_after) {
  using namespace musicdrv;
  platform::Machine m(platform::TimeMode::Stepped);
  SetTimerDivisor(m, timer_divisor);
  CppRun run;
  uint64_t ticks = 0;
  m.set_port_trace([&](uint64_t clock, uint16_t port, uint8_t value) {
    run.writes.push_back({ticks, port, value, clock});
  });
  Driver d(m);
  OpenMusic(d);
  // Hooked in after OpenMusic, so that the vector read here is the driver's handler and the
  // counter sits in front of it.
  TickCounter counter{m.GetVector(platform::vec::kTimer), &ticks};
  m.SetVector(platform::vec::kTimer, {&CountTick, &counter});
  SetMusic(d, image.data());
  const int16_t n = SizeMusic(d);
  run.melody_size = static_cast<uint16_t>(n);
  if (n != 0) {
    RunMusic(d, 1, n);
    // One fast tick per step, as the program's poll loop sees them.
    while (WhereMusic(d) != 0) {
      // Checked before time moves on, so the halt falls in tick halt_after itself.
      if (halt_after && ticks >= *halt_after) {
        HaltMusic(d);
        break;
      }
      m.Elapse(kFastDivisor);
    }
  }
  CloseMusic(d);
  // The trace refers to run and ticks, which end with this function.
  m.set_port_trace(nullptr);
  run.timer_reload = m.pit(0).reload;
  return run;
}

}  // namespace stubtest
