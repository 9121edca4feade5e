#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform.h"
#include "scan_codes.h"

namespace platform {
namespace {

uint32_t Ticks(Machine& m) {
  uint32_t t;
  std::memcpy(&t, m.bda() + bda::kTickCount, 4);
  return t;
}

struct Counter {
  Machine* m = nullptr;
  int calls = 0;
  bool eoi = true;
  bool saw_interrupts_on = false;
  std::vector<uint64_t> at;
  static void Entry(void* self) {
    auto& c = *static_cast<Counter*>(self);
    ++c.calls;
    c.at.push_back(c.m->Now());
    if (c.m->InterruptsEnabled()) c.saw_interrupts_on = true;
    if (c.eoi) c.m->Out(port::kPicCommand, kEoiIrq0);
  }
};

void ProgramChannel0(Machine& m, uint16_t divisor) {
  m.Out(port::kPitMode, 0x36);
  m.Out(port::kPit0, static_cast<uint8_t>(divisor));
  m.Out(port::kPit0, static_cast<uint8_t>(divisor >> 8));
}

TEST(Timer, TheBiosCountsTicksAtTheStandardRate) {
  Machine m;
  m.AdvanceTo(65536ull * 10);
  EXPECT_EQ(Ticks(m), 10u);
  EXPECT_FALSE(m.irq0_in_service()) << "the BIOS handler ends the interrupt";
}

TEST(Timer, AFastDivisorInterruptsAtItsOwnRate) {
  Machine m;
  Counter c;
  c.m = &m;
  m.SetVector(vec::kTimer, {&Counter::Entry, &c});
  ProgramChannel0(m, 239);
  const uint64_t start = m.device_clock();
  m.AdvanceTo(start + 239 * 100);
  EXPECT_EQ(c.calls, 100);
  EXPECT_FALSE(c.saw_interrupts_on) << "a handler runs with interrupts off";
  for (std::size_t i = 1; i < c.at.size(); ++i) EXPECT_EQ(c.at[i] - c.at[i - 1], 239u);
}

TEST(Timer, AnInterruptWhileTheyAreOffWaitsForSti) {
  Machine m;
  Counter c;
  c.m = &m;
  m.SetVector(vec::kTimer, {&Counter::Entry, &c});
  ProgramChannel0(m, 1000);
  m.Cli();
  m.Elapse(5000);  // five periods: the controller holds one request
  EXPECT_EQ(c.calls, 0);
  m.Sti();
  EXPECT_EQ(c.calls, 1);
  m.Elapse(1000);
  EXPECT_EQ(c.calls, 2);
}

TEST(Timer, NoEndOfInterruptBlocksTheNext) {
  Machine m;
  Counter c;
  c.m = &m;
  c.eoi = false;
  m.SetVector(vec::kTimer, {&Counter::Entry, &c});
  ProgramChannel0(m, 300);
  m.Elapse(3000);
  EXPECT_EQ(c.calls, 1);
  m.Out(port::kPicCommand, kEoiNonSpecific);
  m.Elapse(300);
  EXPECT_EQ(c.calls, 2);
}

uint16_t LatchedCount(Machine& m) {
  m.Out(port::kPitMode, 0x00);
  m.IoDelay();
  const uint8_t lo = m.In(port::kPit0);
  m.IoDelay();
  const uint8_t hi = m.In(port::kPit0);
  return static_cast<uint16_t>(lo | (hi << 8));
}

TEST(Timer, LatchedReadsFindTheRunningDivisor) {
  // Sampling many latched counts and keeping the largest tells which
  // divisor someone else left in channel 0.
  for (uint32_t divisor : {65536u, 32768u, 1000u}) {
    Machine m;
    if (divisor != 65536) ProgramChannel0(m, static_cast<uint16_t>(divisor));
    uint32_t largest = 0;
    for (int i = 0; i < 16387; ++i) largest = std::max<uint32_t>(largest, LatchedCount(m));
    if (divisor == 65536) {
      EXPECT_GE(largest + 1, 65000u);
    } else {
      EXPECT_GE(largest + 1, divisor - 4) << divisor;
      EXPECT_LE(largest, divisor) << divisor;
    }
  }
}

TEST(Timer, ALatchFreezesTheCountUntilBothBytesAreRead) {
  Machine m;
  ProgramChannel0(m, 20000);
  m.Elapse(100);
  m.Out(port::kPitMode, 0x00);
  m.Elapse(5000);
  const uint8_t lo = m.In(port::kPit0);
  const uint8_t hi = m.In(port::kPit0);
  const int first = lo | (hi << 8);
  EXPECT_GT(first, 20000 - 2 * 200);  // taken right after the latch command
  m.Elapse(1000);
  EXPECT_LT(LatchedCount(m), first);
}

TEST(Speaker, ChannelTwoSoundsItsDivisorAndIsSilentWhenGatedOff) {
  Machine m;
  m.Out(port::kPitMode, 0xB6);
  m.Out(port::kPit2, 2711 & 0xFF);  // 440 Hz
  m.Out(port::kPit2, 2711 >> 8);
  m.Out(port::kPortB, m.In(port::kPortB) | 3);
  m.AdvanceTo(m.device_clock() + kPitHz);
  m.speaker().RenderTo(static_cast<double>(m.device_clock()));
  std::vector<int16_t> on;
  m.speaker().TakeSamples(on);
  int crossings = 0;
  for (std::size_t i = 1000; i < on.size(); ++i)
    if ((on[i - 1] < 0) != (on[i] < 0)) ++crossings;
  const double seconds = (on.size() - 1000) / 48000.0;
  EXPECT_NEAR(crossings / seconds / 2, 440.1, 2.0);

  m.Out(port::kPortB, m.In(port::kPortB) & 0xFC);
  m.AdvanceTo(m.device_clock() + kPitHz / 2);
  m.speaker().RenderTo(static_cast<double>(m.device_clock()));
  std::vector<int16_t> off;
  m.speaker().TakeSamples(off);
  ASSERT_GT(off.size(), 20000u);
  for (std::size_t i = 4800; i < off.size(); ++i) ASSERT_EQ(off[i], 0) << i;
}

// With no one to hear it the tone makes no sound, while the timer keeps
// its time; heard again, the tone sounds from then on.
TEST(Speaker, UnheardTheToneIsSilentAndTheTimerKeepsItsTime) {
  Machine m;
  m.set_sound_heard(false);
  m.Out(port::kPitMode, 0xB6);
  m.Out(port::kPit2, 2711 & 0xFF);
  m.Out(port::kPit2, 2711 >> 8);
  m.Out(port::kPortB, m.In(port::kPortB) | 3);
  m.AdvanceTo(65536ull * 10);
  EXPECT_EQ(Ticks(m), 10u);
  m.speaker().RenderTo(static_cast<double>(m.device_clock()));
  std::vector<int16_t> unheard;
  m.speaker().TakeSamples(unheard);
  EXPECT_TRUE(std::all_of(unheard.begin(), unheard.end(), [](int16_t v) { return v == 0; }));

  m.set_sound_heard(true);
  m.AdvanceTo(m.device_clock() + kPitHz / 10);
  m.speaker().RenderTo(static_cast<double>(m.device_clock()));
  std::vector<int16_t> heard;
  m.speaker().TakeSamples(heard);
  ASSERT_GT(heard.size(), 4000u);
  const auto loudest = std::max_element(heard.begin(), heard.end() - 10);
  EXPECT_GT(*loudest, 1000) << "the tone sounds again";
}

// The speaker sounds timer 2 only while both port 61h bits are set: the
// gate lets the counter run, the data bit lets its output through. A player
// that sets one of them alone must stay silent.
TEST(Speaker, OnlyBothGateBitsTogetherSoundTheTone) {
  struct Case {
    uint8_t bits;
    bool tone;
  } cases[] = {{0x01, false}, {0x02, false}, {0x03, true}, {0x00, false}};
  for (const Case& c : cases) {
    Machine m;
    m.Out(port::kPitMode, 0xB6);
    m.Out(port::kPit2, 2711 & 0xFF);  // 440 Hz
    m.Out(port::kPit2, 2711 >> 8);
    m.Out(port::kPortB, static_cast<uint8_t>((m.In(port::kPortB) & 0xFC) | c.bits));
    m.AdvanceTo(m.device_clock() + kPitHz / 2);
    m.speaker().RenderTo(static_cast<double>(m.device_clock()));
    std::vector<int16_t> samples;
    m.speaker().TakeSamples(samples);
    int crossings = 0;
    for (std::size_t i = 4800; i < samples.size(); ++i)
      if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    // 0.4 s of 440 Hz crosses zero about 352 times.
    if (c.tone) {
      EXPECT_NEAR(crossings, 352, 4) << "bits " << int(c.bits);
    } else {
      EXPECT_EQ(crossings, 0) << "bits " << int(c.bits);
    }
  }
}

TEST(Speaker, ANewCountWithoutAModeByteKeepsThePhase) {
  Machine m;
  m.Out(port::kPitMode, 0xB6);
  m.Out(port::kPit2, 0xE8);  // 1000
  m.Out(port::kPit2, 0x03);
  m.Out(port::kPortB, 3);
  const uint64_t start = m.pit(2).period_start;
  m.AdvanceTo(start + 200);
  m.Out(port::kPit2, 0xF4);  // 500, taking over at the next edge (start + 500)
  m.Out(port::kPit2, 0x01);
  EXPECT_EQ(m.pit(2).reload, 1000u);
  m.AdvanceTo(start + 501);
  EXPECT_EQ(m.pit(2).reload, 500u);
  // The low half of the new period starts at the edge.
  EXPECT_EQ(m.pit(2).period_start + 250, start + 500);
}

TEST(Speaker, ARisingGateStartsFromTheNewestCount) {
  Machine m;
  m.Out(port::kPitMode, 0xB6);
  m.Out(port::kPit2, 0xE8);  // 1000
  m.Out(port::kPit2, 0x03);
  m.Out(port::kPortB, 3);
  m.AdvanceTo(m.device_clock() + 300);
  m.Out(port::kPortB, 2);    // gate off, speaker bit still on
  m.Out(port::kPit2, 0xF4);  // 500, no mode byte
  m.Out(port::kPit2, 0x01);
  m.AdvanceTo(m.device_clock() + 50);
  m.Out(port::kPortB, 3);
  EXPECT_EQ(m.pit(2).reload, 500u);
  EXPECT_EQ(m.pit(2).period_start, m.device_clock());
}

TEST(Vectors, ChainToThePreviousHandler) {
  Machine m;
  Counter c;
  c.m = &m;
  const Vector bios = m.GetVector(vec::kTimer);
  m.SetVector(vec::kTimer, {&Counter::Entry, &c});
  EXPECT_EQ(m.GetVector(vec::kTimer), (Vector{&Counter::Entry, &c}));
  m.CallHandler(bios);
  EXPECT_EQ(Ticks(m), 1u);
  EXPECT_FALSE(m.GetVector(vec::kMouse)) << "no mouse driver until a host loads one";
}

TEST(Input, ScanCodesArriveAtPollsWithInterruptsOn) {
  Machine m;
  m.PushScanCode(0x1E);  // A
  m.Cli();
  m.Poll();
  EXPECT_TRUE(m.scan_codes_waiting()) << "nothing is delivered with interrupts off";
  m.Sti();
  m.Poll();
  EXPECT_FALSE(m.scan_codes_waiting());
  EXPECT_EQ(m.last_scan_code(), 0x1E);
}

struct MouseCall {
  uint16_t condition;
  uint8_t buttons;
  int x, y;
  bool operator==(const MouseCall&) const = default;
};

// A mouse handler that records every call and, like the editor's with a
// button down, can put the pointer back where it was.
struct MouseRecorder {
  Machine* m = nullptr;
  std::vector<MouseCall> calls;
  bool hold_still = false;
  int held_x = 0, held_y = 0;
  static void Entry(void* self, uint16_t condition, uint8_t buttons, int x, int y) {
    auto& r = *static_cast<MouseRecorder*>(self);
    r.calls.push_back({condition, buttons, x, y});
    if (r.hold_still) r.m->MouseSetPosition(r.held_x, r.held_y);
  }
  void Attach(Machine& machine) {
    m = &machine;
    machine.LoadMouseDriver();
    MouseDriver& mouse = machine.mouse();
    mouse.handler = &Entry;
    mouse.handler_context = this;
    mouse.event_mask = 0x1F;
    mouse.max_x = 600;
  }
};

struct WarpRecorder : Host {
  std::vector<std::pair<int, int>> warps;
  void OnPoll(Machine&, PollKind) override {}
  void WarpPointer(Machine& m, int x, int y) override {
    warps.emplace_back(x, y);
    Host::WarpPointer(m, x, y);
  }
};

TEST(Input, EveryMouseEventReachesTheHandlerInTheOrderItCame) {
  Machine m;
  EXPECT_FALSE(m.GetVector(vec::kMouse));
  MouseRecorder r;
  r.Attach(m);
  EXPECT_TRUE(m.GetVector(vec::kMouse));
  // A click with moves around it, all before one poll: the moves before the
  // press merge, the press and the release stay apart, and a key typed
  // between them comes between them.
  m.MouseHostMove(100, 100);
  m.MouseHostMove(120, 110);
  m.MouseHostButtons(1);
  m.PushScanCode(0x1E);
  m.SetVector(vec::kKeyboard, {[](void* rec) {
                                 auto& rr = *static_cast<MouseRecorder*>(rec);
                                 rr.calls.push_back({0xFF, 0, 0, 0});
                                 rr.m->Out(port::kPicCommand, 0x20);
                               },
                               &r});
  m.MouseHostButtons(0);
  m.MouseHostMove(700, 110);
  m.Poll();
  EXPECT_EQ(r.calls, (std::vector<MouseCall>{{0x01, 0, 120, 110},
                                             {0x02, 1, 120, 110},
                                             {0xFF, 0, 0, 0},
                                             {0x04, 0, 120, 110},
                                             {0x01, 0, 600, 110}}));
}

TEST(Input, AfterTheProgramMovesThePointerTheHostsMovementsCountFromThere) {
  // The handler holds the pointer at (100, 100) from the first event on;
  // all the host's events are already queued when it does.
  Machine m;
  MouseRecorder r;
  r.Attach(m);
  m.MouseSetPosition(100, 100);
  WarpRecorder host;
  m.set_host(&host);
  m.Poll();
  EXPECT_EQ(host.warps, (std::vector<std::pair<int, int>>{{100, 100}}));
  r.hold_still = true;
  r.held_x = r.held_y = 100;
  m.MouseHostButtons(1);
  m.MouseHostMove(400, 150);  // dragged away...
  m.MouseHostButtons(0);      // ...and let go there, before the next poll
  m.MouseHostMove(410, 150);
  m.Poll();
  EXPECT_EQ(
      r.calls,
      (std::vector<MouseCall>{
          {0x02, 1, 100, 100}, {0x01, 1, 400, 150}, {0x04, 0, 100, 100}, {0x01, 0, 110, 100}}));
  EXPECT_EQ(host.warps.size(), 1u) << "the warp comes at the next poll";
  r.hold_still = false;
  m.Poll();
  ASSERT_EQ(host.warps.size(), 2u);
  EXPECT_EQ(host.warps.back(), (std::pair<int, int>{100, 100}));
  // The host's pointer is there now: its positions are the driver's again.
  m.MouseHostMove(130, 140);
  m.Poll();
  EXPECT_EQ(r.calls.back(), (MouseCall{0x01, 0, 130, 140}));
}

TEST(Memory, ParagraphsComeFromALimitedPool) {
  Machine m;
  m.set_free_paragraphs(100);
  void* a = m.AllocateParagraphs(60);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(m.AllocateParagraphs(41), nullptr);
  m.FreeParagraphs(a);
  EXPECT_EQ(m.free_paragraphs(), 100u);
  void* b = m.AllocateParagraphs(100);
  EXPECT_NE(b, nullptr);
  m.FreeParagraphs(b);
}

TEST(Termination, HooksRunNewestFirstOnEveryWayOut) {
  for (int way = 0; way < 3; ++way) {
    Machine m;
    std::string order;
    m.AddExitHook([&] { order += "a"; });
    m.AddExitHook([&] { order += "b"; });
    const int code = RunProgram(m, [&] {
      if (way == 0) m.EndProgram(7);
      if (way == 1) throw std::runtime_error("boom");
    });
    EXPECT_EQ(order, "ba") << way;
    EXPECT_EQ(code, way == 0 ? 7 : way == 1 ? 1 : 0);
    m.RunExitHooks();
    EXPECT_EQ(order, "ba") << "hooks run once";
  }
}

TEST(Realtime, SamplesDriveTheClockAndAbsorbTheProgramsLead) {
  Machine m(TimeMode::Realtime);
  std::vector<int16_t> out;
  m.RenderSamples(256, out);
  EXPECT_EQ(out.size(), 256u);
  const uint64_t after = m.device_clock();
  // The clock runs a few samples ahead: an edge reaches half a step back.
  EXPECT_GE(static_cast<double>(after), 256 * kPitHz / 48000.0);
  EXPECT_LE(static_cast<double>(after), 276 * kPitHz / 48000.0);
  for (int i = 0; i < 100; ++i) m.In(port::kPortB);
  EXPECT_EQ(m.device_clock(), after) << "the program's thread never moves the devices";
  EXPECT_EQ(m.Now(), after + 100);
  m.RenderSamples(256, out);
  EXPECT_EQ(m.Now(), m.device_clock());
}

// Keys reach the program while the timer runs on the sound thread: the
// controller both touch is shared only under the bus (ThreadSanitizer
// watches this one).
TEST(Realtime, KeysArriveWhileTheTimerRunsOnItsOwnThread) {
  Machine m(TimeMode::Realtime);
  std::atomic<bool> done{false};
  std::thread sound([&] {
    std::vector<int16_t> out;
    while (!done.load()) {
      m.RenderSamples(64, out);
      out.clear();
    }
  });
  for (int i = 0; i < 200; ++i) {
    m.PushScanCode(scan::kQ);
    m.PushScanCode(scan::kQ | scan::kBreak);
    m.Poll();
  }
  done = true;
  sound.join();
  EXPECT_FALSE(m.scan_codes_waiting());
}

}  // namespace
}  // namespace platform
