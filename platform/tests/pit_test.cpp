// The 8254 and the 8259 on their own, against the behaviour their data
// sheets give: waveforms and counts are written out by hand.
#include "pit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pic.h"

namespace platform {
namespace {

// Control words, spelled out: counter << 6 | access << 4 | mode << 1.
constexpr uint8_t kCounter0Mode2 = 0x34;
constexpr uint8_t kCounter0Mode3 = 0x36;
constexpr uint8_t kCounter0Mode6 = 0x3C;  // the same as mode 2
constexpr uint8_t kCounter0Mode7 = 0x3E;  // the same as mode 3
constexpr uint8_t kCounter0LowOnly = 0x14;
constexpr uint8_t kCounter0HighOnly = 0x24;
constexpr uint8_t kCounter2Mode3 = 0xB6;
constexpr uint8_t kLatchCounter0 = 0x00;

void Program(Pit8254& pit, int counter, uint8_t control, uint16_t count, uint64_t clock) {
  pit.WriteControl(control, clock);
  pit.WriteCount(counter, static_cast<uint8_t>(count), clock);
  pit.WriteCount(counter, static_cast<uint8_t>(count >> 8), clock);
}

// The output clock by clock, H or L, as an owner runs the chip: brought to
// every clock in turn.
std::string Wave(Pit8254& pit, int counter, uint64_t from, uint64_t to) {
  std::string wave;
  for (uint64_t t = from; t < to; ++t) {
    pit.Reach(t);
    wave += pit.Output(counter, t) ? 'H' : 'L';
  }
  return wave;
}

uint16_t Latched(Pit8254& pit, uint64_t clock) {
  pit.WriteControl(kLatchCounter0, clock);
  const uint8_t lo = pit.ReadCount(0, clock);
  const uint8_t hi = pit.ReadCount(0, clock);
  return static_cast<uint16_t>(lo | hi << 8);
}

struct PeriodCase {
  const char* name;
  uint8_t control;
  uint16_t count;
  std::string wave;             // two periods from the count's write
  std::vector<uint16_t> reads;  // one period of latched counts
};

TEST(Pit8254, EachModeGivesItsWaveformAndCountsThroughThePeriod) {
  const PeriodCase cases[] = {
      // Mode 3 even: half high, half low; the count steps down by two.
      {"mode 3, 6", kCounter0Mode3, 6, "HHHLLLHHHLLL", {6, 4, 2, 6, 4, 2}},
      // Mode 3 odd: high (N+1)/2, low (N-1)/2; N-1 is loaded and counted by two.
      {"mode 3, 5", kCounter0Mode3, 5, "HHHLLHHHLL", {4, 2, 0, 4, 2}},
      {"mode 3, 3", kCounter0Mode3, 3, "HHLHHL", {2, 0, 2}},
      // Mode 2: N down to 1, the output low while the count is 1.
      {"mode 2, 5", kCounter0Mode2, 5, "HHHHLHHHHL", {5, 4, 3, 2, 1}},
      {"mode 6, 4", kCounter0Mode6, 4, "HHHLHHHL", {4, 3, 2, 1}},
      {"mode 7, 4", kCounter0Mode7, 4, "HHLLHHLL", {4, 2, 4, 2}},
  };
  for (const PeriodCase& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr uint64_t kStart = 1000;
    Pit8254 pit;
    Program(pit, 0, c.control, c.count, kStart);
    const uint64_t end = kStart + c.wave.size();
    EXPECT_EQ(Wave(pit, 0, kStart, end), c.wave);
    std::vector<uint16_t> reads;
    for (uint64_t t = kStart; t < kStart + c.count; ++t) reads.push_back(Latched(pit, t));
    EXPECT_EQ(reads, c.reads);
    // The edges named ahead are the ones the waveform shows: the output
    // rises where a period ends.
    for (uint64_t t = kStart; t + 1 < end; ++t) {
      uint64_t change = t + 1;
      while (change < end && c.wave[change - kStart] == c.wave[change - 1 - kStart]) ++change;
      uint64_t rise = t + 1;
      while (rise < end && !(c.wave[rise - kStart] == 'H' && c.wave[rise - 1 - kStart] == 'L'))
        ++rise;
      if (change < end) {
        EXPECT_EQ(pit.NextOutputChange(0, t), change) << t - kStart;
      }
      if (rise < end) {
        EXPECT_EQ(pit.NextPeriodEnd(0, t), rise) << t - kStart;
      }
    }
  }
}

TEST(Pit8254, ALatchHoldsTheCountUntilBothBytesAreReadLowFirst) {
  Pit8254 pit;
  Program(pit, 0, kCounter0Mode2, 0x1234, 0);
  pit.WriteControl(kLatchCounter0, 0x34);  // the count is 1200h here
  pit.WriteControl(kLatchCounter0, 0x80);  // ignored: the first is not read yet
  EXPECT_EQ(pit.ReadCount(0, 0x200), 0x00);
  EXPECT_EQ(pit.ReadCount(0, 0x300), 0x12);
  EXPECT_EQ(Latched(pit, 0x235), 0x1234 - 0x235) << "read out, the next latch is fresh";
  // Unlatched, each byte is the count at its own read.
  EXPECT_EQ(pit.ReadCount(0, 0x1000), 0x34);  // 0234h
  EXPECT_EQ(pit.ReadCount(0, 0x1100), 0x01);  // 0134h
}

TEST(Pit8254, OneByteAccessReadsAndWritesOnlyThatByte) {
  struct Case {
    const char* name;
    uint8_t control;
    uint8_t written;
    uint32_t reload;
    uint8_t read_at_3, read_at_105h;
  };
  const Case cases[] = {
      {"low byte", kCounter0LowOnly, 0x34, 0x34, 0x31, 0x33},
      {"high byte", kCounter0HighOnly, 0x12, 0x1200, 0x11, 0x10},          // 11FDh, 10FBh
      {"low byte 0 is 65536", kCounter0LowOnly, 0x00, 65536, 0xFD, 0xFB},  // FFFDh, FEFBh
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pit8254 pit;
    pit.WriteControl(c.control, 0);
    pit.WriteCount(0, c.written, 0);
    EXPECT_EQ(pit.channel(0).reload, c.reload);
    pit.WriteControl(kLatchCounter0, 3);
    EXPECT_EQ(pit.ReadCount(0, 0x50), c.read_at_3);
    EXPECT_EQ(pit.ReadCount(0, 0x105), c.read_at_105h) << "one read releases the latch";
  }
}

TEST(Pit8254, ReadBackGivesTheStatusBeforeTheCount) {
  Pit8254 pit;
  pit.WriteControl(kCounter2Mode3, 0);
  // Read-back, status only, counter 2: output high, null count, control 36h.
  pit.WriteControl(0xE8, 0);
  EXPECT_EQ(pit.ReadCount(2, 0), 0xF6);
  pit.WriteCount(2, 10, 0);
  pit.WriteCount(2, 0, 0);
  // Status and count of counters 0 and 2, in the low half of counter 2.
  pit.WriteControl(0xCA, 7);
  EXPECT_EQ(pit.ReadCount(2, 7), 0x36) << "output low, the count is in";
  EXPECT_EQ(pit.ReadCount(2, 50), 6);
  EXPECT_EQ(pit.ReadCount(2, 50), 0);
  EXPECT_EQ(pit.ReadCount(0, 50), 0xB6) << "counter 0 is untouched: mode 3, 65536";
  EXPECT_EQ(pit.ReadCount(0, 50), 0xF2);  // FFF2h, latched at clock 7
  EXPECT_EQ(pit.ReadCount(0, 50), 0xFF);
}

struct TakeOverCase {
  const char* name;
  uint8_t control;
  uint16_t count;
  uint64_t at;
  uint16_t fresh;
  uint64_t takes_over;
  std::string wave;  // from the first count's write
};

TEST(Pit8254, ACountWrittenWhileRunningWaitsForTheNextEdge) {
  const TakeOverCase cases[] = {
      // Mode 3 takes a new count at the end of the half it is in.
      {"mode 3, high half", kCounter0Mode3, 10, 2, 6, 5, "HHHHHLLLHHHLLLHHHLLL"},
      {"mode 3, low half", kCounter0Mode3, 10, 7, 6, 10, "HHHHHLLLLLHHHLLLHHHL"},
      {"mode 3, odd count at the middle", kCounter0Mode3, 10, 2, 5, 5, "HHHHHLLHHHLLHHH"},
      // Mode 2 finishes the period it is in.
      {"mode 2", kCounter0Mode2, 5, 1, 3, 5, "HHHHLHHLHHL"},
  };
  for (const TakeOverCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pit8254 pit;
    Program(pit, 0, c.control, c.count, 0);
    std::string wave = Wave(pit, 0, 0, c.at);
    pit.WriteCount(0, static_cast<uint8_t>(c.fresh), c.at);
    pit.WriteCount(0, static_cast<uint8_t>(c.fresh >> 8), c.at);
    EXPECT_EQ(pit.NextTakeOver(0, c.at), c.takes_over);
    EXPECT_EQ(pit.channel(0).reload, c.count) << "not before its edge";
    wave += Wave(pit, 0, c.at, c.wave.size());
    EXPECT_EQ(wave, c.wave);
    EXPECT_EQ(pit.channel(0).reload, c.fresh);
    EXPECT_EQ(pit.NextTakeOver(0, c.wave.size()), Pit8254::kNever);
  }
}

TEST(Pit8254, GateLowHoldsCounter2AndARisingGateRestartsIt) {
  struct Case {
    const char* name;
    uint16_t written_while_low;  // 0: none
    std::string wave_after_rise;
  };
  const Case cases[] = {
      {"the same count again", 0, "HHHHHLLLLLHH"},
      {"the newest count written", 4, "HHLLHHLLHHLL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pit8254 pit;
    Program(pit, 2, kCounter2Mode3, 10, 0);
    EXPECT_EQ(Wave(pit, 2, 0, 7), "HHHHHLL");
    pit.SetGate(2, false, 7);
    EXPECT_TRUE(pit.Output(2, 7)) << "gate low forces the output high";
    EXPECT_TRUE(pit.Output(2, 40));
    EXPECT_EQ(pit.CountAt(2, 8), pit.CountAt(2, 40)) << "and stops the count";
    EXPECT_EQ(pit.NextOutputChange(2, 8), Pit8254::kNever);
    if (c.written_while_low != 0) {
      pit.WriteCount(2, static_cast<uint8_t>(c.written_while_low), 20);
      pit.WriteCount(2, static_cast<uint8_t>(c.written_while_low >> 8), 20);
    }
    pit.SetGate(2, true, 50);
    EXPECT_EQ(Wave(pit, 2, 50, 62), c.wave_after_rise);
  }
}

TEST(Pic8259, EndOfInterruptCommandsEndTheRightLine) {
  struct Case {
    const char* name;
    uint8_t command;
    bool line0_after, line1_after;
  };
  const Case cases[] = {
      {"non-specific ends the lowest line", 0x20, false, true},
      {"specific 0", 0x60, false, true},
      {"specific 1", 0x61, true, false},
      {"a read command ends nothing", 0x0B, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pic8259 pic;
    for (int line : {0, 1}) {
      pic.Request(line);
      ASSERT_TRUE(pic.Ready(line));
      pic.Acknowledge(line);
    }
    pic.Request(0);
    EXPECT_FALSE(pic.Ready(0)) << "a line in service waits for its end of interrupt";
    pic.WriteCommand(c.command);
    EXPECT_EQ(pic.in_service(0), c.line0_after);
    EXPECT_EQ(pic.in_service(1), c.line1_after);
    EXPECT_EQ(pic.Ready(0), !c.line0_after) << "the request held meanwhile is taken next";
  }
}

}  // namespace
}  // namespace platform
