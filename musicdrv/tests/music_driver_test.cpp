/*
 * Plays hand-built melody images through the driver on a virtual PC and checks the sound, timing
 * and state that result. Image packs notes into the binary form SetMusic reads, and Rig opens the
 * driver and rebuilds the speaker's divisor from traced port writes. Time moves only when a test
 * advances the machine, so tick counts are exact and repeatable. The usual order is SetMusic,
 * RunMusic, then fast ticks until Playing drops. Most tests build a new Rig or Machine per case,
 * so no tempo or timer setting leaks into the next.
 */
#include "music_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace musicdrv {
namespace {

using platform::Machine;

// Truncates rather than rounds, as the driver's divisors do: 440 Hz gives 2711, not 2712. The
// quotient fits 16 bits from 19 Hz up; hz must not be 0.
uint16_t Div(uint16_t hz) {
  return static_cast<uint16_t>(1193181 / hz);
}

// Fields are unpacked here and share two bytes in the image. Pitch 0 is a rest and pitch 32 sounds
// at 440 Hz; mark defaults to 0, no tempo change.
struct Note {
  uint8_t duration, trait, timbre, pitch, mark = 0;
};

// The header takes 35 bytes: a length byte, 29 signature characters, two free bytes, the note
// count with its low byte first, and the tempo. Two bytes per note follow.
std::vector<uint8_t> Image(const std::vector<Note>& notes, uint8_t tempo) {
  std::vector<uint8_t> image(35 + 2 * notes.size(), 0);
  image[0] = 29;
  std::memcpy(&image[1], kSignature, 29);
  image[32] = static_cast<uint8_t>(notes.size());
  image[33] = static_cast<uint8_t>(notes.size() >> 8);
  image[34] = tempo;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const Note& n = notes[i];
    // Duration fills bits 0-3, trait 4-5 and timbre 6-7; the second byte holds pitch in bits 0-5
    // and the mark above it. Nothing is masked, so a value too large would spill into its
    // neighbour. Duration 4, trait 3, timbre 2 pack to B4h.
    image[35 + 2 * i] = static_cast<uint8_t>(n.duration | n.trait << 4 | n.timbre << 6);
    image[36 + 2 * i] = static_cast<uint8_t>(n.pitch | n.mark << 6);
  }
  return image;
}

// A machine with the driver open, watching what reaches the speaker.
struct Rig {
  Machine m;
  // Declared after the machine it refers to, so it is also destroyed before it.
  Driver d{m};
  uint16_t divisor = 0;
  bool high_next = false;
  uint8_t low = 0;
  uint8_t port_b = 0;
  int writes_42 = 0;

  Rig() {
    // The trace is installed before OpenMusic, so writes made while opening count too. It captures
    // this, so a Rig has to stay where it was built.
    m.set_port_trace([this](uint64_t, uint16_t port, uint8_t value) {
      if (port == 0x42) {
        ++writes_42;
        // Channel 2's divisor arrives low byte first. 440 Hz comes as 97h, then 0Ah, and divisor
        // changes only on the second write, so Speaker never sees half of a new value.
        if (high_next)
          divisor = static_cast<uint16_t>(low | value << 8);
        else
          low = value;
        high_next = !high_next;
      } else if (port == 0x61) {
        port_b = value;
      }
    });
    OpenMusic(d);
  }
  ~Rig() { CloseMusic(d); }
  // What the speaker does now: the divisor while both gate bits are on, else 0.
  int Speaker() const { return (port_b & 3) == 3 ? divisor : 0; }
  // AdvanceTo takes an absolute time, hence the current clock plus one fast period.
  void FastTick() { m.AdvanceTo(m.device_clock() + kFastDivisor); }

  // Plays the range to its end; one entry per player tick: the speaker after it.
  std::vector<int> Play(const std::vector<uint8_t>& image, int16_t from, int16_t to,
                        int* fast_ticks = nullptr) {
    SetMusic(d, image.data());
    RunMusic(d, from, to);
    std::vector<int> ticks;
    int fast = 0;
    // Read after RunMusic, so the first entry belongs to the first player tick of this melody,
    // whatever the counter held before.
    uint32_t count = d.state.TimeCount;
    // The cap turns a melody that never ends into a failed comparison instead of a hung test.
    while (d.state.Playing && fast < 2000000) {
      FastTick();
      ++fast;
      if (d.state.TimeCount != count) {
        count = d.state.TimeCount;
        ticks.push_back(Speaker());
      }
    }
    if (fast_ticks) *fast_ticks = fast;
    return ticks;
  }
};

// Expected speaker per tick: `hz` on [from, to], 0 elsewhere, for n ticks.
std::vector<int> Pattern(int n, std::initializer_list<std::tuple<int, int, int>> spans) {
  // Both ends of a span are inclusive and must lie below n. An hz of 0 stays 0 without reaching
  // Div, which would divide by it.
  std::vector<int> v(n, 0);
  for (auto [from, to, hz] : spans)
    for (int t = from; t <= to; ++t) v[t] = hz ? Div(static_cast<uint16_t>(hz)) : 0;
  return v;
}

// Ticks of each duration code: eight per 32nd, and one more. Code 7 is
// shown as 3/4 but lasts 7/8; codes past 8 are whole notes.
TEST(Durations, EachCodeLastsItsTicks) {
  constexpr int kTicks[16] = {9,   17,  33,  49,  65,  97,  129, 225,
                              257, 257, 257, 257, 257, 257, 257, 257};
  Rig r;
  for (uint8_t code = 0; code <= 15; ++code) {
    int fast = 0;
    // One Rig plays the 16 codes in turn, so this also shows that a finished melody leaves the
    // driver ready for the next. Code 0 takes 9 player ticks, or 198 fast ticks.
    const auto ticks = r.Play(Image({{code, 1, 0, 32}}, 92), 1, 1, &fast);
    EXPECT_EQ(static_cast<int>(ticks.size()), kTicks[code]) << "code " << int(code);
    EXPECT_EQ(fast, kTicks[code] * 22) << "code " << int(code) << ": 22 fast ticks each at 92";
  }
}

TEST(Traits, CutAndGlideOnTheirTicks) {
  struct Case {
    const char* what;
    std::vector<Note> notes;
    std::vector<int> expect;  // the first note's 65 ticks
  } cases[] = {
      {"non-legato", {{4, 0, 0, 32}}, Pattern(65, {{0, 55, 440}})},
      {"staccato", {{4, 2, 0, 32}}, Pattern(65, {{0, 23, 440}})},
      {"legato before the same pitch", {{4, 1, 0, 32}, {4, 1, 0, 32}}, Pattern(65, {{0, 61, 440}})},
      {"legato before another pitch", {{4, 1, 0, 32}, {4, 1, 0, 35}}, Pattern(65, {{0, 64, 440}})},
      {"legato before a rest", {{4, 1, 0, 32}, {4, 1, 0, 0}}, Pattern(65, {{0, 64, 440}})},
      // the melody's end silences the last tick
      {"glissando as the last note", {{4, 3, 0, 32}}, Pattern(65, {{0, 63, 440}})},
      {"glissando before a rest", {{4, 3, 0, 32}, {4, 0, 0, 0}}, Pattern(65, {{0, 64, 440}})},
  };
  for (const auto& c : cases) {
    Rig r;
    auto ticks = r.Play(Image(c.notes, 92), 1, static_cast<int16_t>(c.notes.size()));
    // Drops the following note's ticks; it is in the image only because the first note's ending
    // depends on it.
    ticks.resize(65);
    EXPECT_EQ(ticks, c.expect) << c.what;
  }
}

TEST(Traits, AGlissandoGlidesTowardTheNextNote) {
  Rig r;
  auto ticks = r.Play(Image({{4, 3, 0, 32}, {4, 0, 0, 35}}, 92), 1, 2);
  ticks.resize(65);
  std::vector<int> expect = Pattern(65, {{0, 39, 440}});
  // The pitch holds for ticks 0-39, then rises 3 Hz on each of the last 25 ticks: 443 at tick 40,
  // 515 at tick 64. Each step goes through Div on its own, so the divisors are not evenly spaced.
  for (int t = 40; t <= 64; ++t) expect[t] = Div(static_cast<uint16_t>(440 + 3 * (t - 39)));
  EXPECT_EQ(ticks, expect);
  EXPECT_EQ(expect[64], Div(515));
}

TEST(Traits, SmallGlidesStepByOne) {
  for (auto [a, b, step] : {std::tuple{3, 5, 1}, std::tuple{5, 3, -1}}) {
    Rig r;
    const auto image =
        Image({{4, 3, 0, static_cast<uint8_t>(a)}, {4, 0, 0, static_cast<uint8_t>(b)}}, 92);
    SetMusic(r.d, image.data());
    RunMusic(r.d, 1, 2);
    while (r.d.state.NoteTick < 2 && r.d.state.CurrentNote == 1) r.FastTick();
    // The step is a whole number and takes its sign from the direction of the glide. For pitches
    // this close it must still be 1 or -1, since 0 would mean no glide at all.
    EXPECT_EQ(r.d.state.GlideStep, step) << a << "->" << b;
    EXPECT_EQ(r.d.state.CutTick, 40);
  }
}

TEST(Timbres, ShapeEachTick) {
  struct Case {
    const char* what;
    uint8_t timbre;
    std::vector<int> expect;  // ticks 0..31 of a whole note at 440 Hz
  } cases[] = {
      {"pure", 0, Pattern(32, {{0, 31, 440}})},
      {"trembling", 1,
       Pattern(32, {{0, 3, 440},
                    {4, 7, 446},
                    {8, 11, 440},
                    {12, 15, 434},
                    {16, 19, 440},
                    {20, 23, 446},
                    {24, 27, 440},
                    {28, 31, 434}})},
      {"hoarse", 2, Pattern(32, {{0, 7, 440}, {9, 15, 440}, {17, 23, 440}, {25, 31, 440}})},
      {"tremolo", 3, Pattern(32, {{0, 7, 880}, {8, 15, 440}, {16, 23, 880}, {24, 31, 440}})},
  };
  for (const auto& c : cases) {
    Rig r;
    // A whole note, 257 ticks, keeps the note's ending well clear of the 32 ticks compared.
    auto ticks = r.Play(Image({{8, 1, c.timbre, 32}}, 92), 1, 1);
    ticks.resize(32);
    EXPECT_EQ(ticks, c.expect) << c.what;
  }
}

TEST(Timbres, AHoarseGlissandoIsHeardAtItsFirstPitch) {
  Rig r;
  auto ticks = r.Play(Image({{4, 3, 2, 32}, {4, 0, 0, 35}}, 92), 1, 2);
  // These ticks lie inside the glide, which starts at 40, and avoid multiples of 8, where the
  // hoarse timbre is silent.
  for (int t : {41, 50, 63}) EXPECT_EQ(ticks[t], Div(440)) << t;
}

TEST(Rests, KeepTheSpeakerOff) {
  Rig r;
  // The tremolo timbre changes pitch every 8 ticks, so a rest carrying it shows that the timbre
  // does not switch the speaker on.
  const auto ticks = r.Play(Image({{6, 0, 3, 0}}, 92), 1, 1);
  ASSERT_EQ(ticks.size(), 129u);
  for (int v : ticks) ASSERT_EQ(v, 0);
}

TEST(TempoMarks, StepThePeriodWithinItsLimits) {
  struct Case {
    uint8_t tempo, mark;
    int before, after;
  } cases[] = {
      {92, 1, 22, 21},    // faster
      {92, 3, 22, 23},    // slower
      {92, 2, 22, 23},    // 10 reads as slower too
      {253, 1, 8, 8},     // faster at 8 stays 8
      {20, 3, 102, 100},  // tempo 20 starts above what a slower mark may reach
  };
  for (const auto& c : cases) {
    Rig r;
    // Only the first note carries the mark. The second keeps the melody going, so the changed
    // period can be read before the end restores the old one.
    const auto image = Image({{4, 0, 0, 32, c.mark}, {4, 0, 0, 32}}, c.tempo);
    SetMusic(r.d, image.data());
    EXPECT_EQ(r.d.state.TickPeriod, c.before);
    RunMusic(r.d, 1, 2);
    while (r.d.state.TimeCount == 0 || r.d.state.NoteTick == 0) r.FastTick();
    EXPECT_EQ(r.d.state.TickPeriod, c.after) << int(c.tempo) << "/" << int(c.mark);
    while (r.d.state.Playing) r.FastTick();
    EXPECT_EQ(r.d.state.TickPeriod, c.before) << "the period comes back after the melody";
  }
  Rig r;
  const auto slow = Image({{0, 0, 0, 32, 3}, {0, 0, 0, 32, 3}, {0, 0, 0, 32}}, 60);
  SetMusic(r.d, slow.data());
  // Set by hand after SetMusic, which would otherwise replace it with the period for tempo 60.
  r.d.state.TickPeriod = 100;
  RunMusic(r.d, 1, 1);
  while (r.d.state.NoteTick == 0) r.FastTick();
  EXPECT_EQ(r.d.state.TickPeriod, 100) << "slower at 100 stays 100";
}

TEST(RunMusic, AdjustsItsRange) {
  std::vector<Note> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({0, 0, 0, static_cast<uint8_t>(20 + i)});
  const auto image = Image(ten, 92);
  // An end past the melody is pulled back to note 10 and a 0 counts as 1, so 12..10 plays note 10
  // and 1..0 plays note 1. A negative end or a reversed range such as 5..3 plays nothing.
  struct Case {
    int16_t from, to;
    int first, last;  // notes played, 0 = none
  } cases[] = {{12, 10, 10, 10}, {5, 3, 0, 0},  {1, 10, 1, 10}, {0, 2, 1, 2},
               {3, 40, 3, 10},   {-1, 5, 0, 0}, {10, -4, 0, 0}, {1, 0, 1, 1}};
  for (const auto& c : cases) {
    Rig r;
    SetMusic(r.d, image.data());
    RunMusic(r.d, c.from, c.to);
    if (c.first == 0) {
      EXPECT_FALSE(r.d.state.Playing) << c.from << ".." << c.to;
      continue;
    }
    ASSERT_TRUE(r.d.state.Playing) << c.from << ".." << c.to;
    EXPECT_EQ(WhereMusic(r.d), c.first) << c.from << ".." << c.to;
    EXPECT_EQ(r.d.state.LastNote, c.last) << c.from << ".." << c.to;
  }
}

TEST(RunMusic, StartsAtTheTempoTheEarlierMarksReached) {
  Rig r;
  const auto image =
      Image({{0, 0, 0, 32, 1}, {0, 0, 0, 32, 1}, {0, 0, 0, 32, 3}, {0, 0, 0, 32}}, 92);
  SetMusic(r.d, image.data());
  RunMusic(r.d, 4, 4);
  // The marks on the skipped notes 1-3 are applied first: 22, 21, 20, 21. The saved period stays
  // at 22, the value to restore when the melody ends.
  EXPECT_EQ(r.d.state.TickPeriod, 21);
  EXPECT_EQ(r.d.state.SavedTickPeriod, 22);
}

TEST(HaltMusic, KeepsTheCutNote) {
  Rig r;
  const auto image = Image({{4, 0, 0, 32}, {4, 0, 0, 33}, {4, 0, 0, 34}}, 92);
  SetMusic(r.d, image.data());
  RunMusic(r.d, 1, 3);
  while (WhereMusic(r.d) != 2) r.FastTick();
  HaltMusic(r.d);
  EXPECT_EQ(WhereMusic(r.d), 2);
  EXPECT_EQ(r.Speaker(), 0);
  r.Play(image, 1, 1);
  EXPECT_EQ(WhereMusic(r.d), 0) << "a melody that ends by itself reports 0";
}

TEST(SetMusic, RefusesABadImage) {
  // Tempo 20 is the lowest accepted, as the tempo 19 row shows. Each case changes one byte of this
  // image, and the "good" row writes back the value already there.
  const auto good = Image({{4, 0, 0, 32}}, 20);
  struct Case {
    const char* what;
    std::size_t at;
    uint8_t value;
    int16_t size;
  } cases[] = {
      {"good", 0, 29, 1},
      {"length byte", 0, 28, 0},
      {"first character", 1, 'm', 0},
      {"last character", 29, '1', 0},
      {"byte 30 is free", 30, 0xFF, 1},
      {"byte 31 is free", 31, 7, 1},
      {"count 0", 32, 0, 0},
      {"count with its top bit", 33, 0x80, 0},
      {"tempo 19", 34, 19, 0},
  };
  for (const auto& c : cases) {
    Rig r;
    auto image = good;
    image[c.at] = c.value;
    SetMusic(r.d, image.data());
    EXPECT_EQ(SizeMusic(r.d), c.size) << c.what;
    if (c.size == 0) {
      RunMusic(r.d, 1, 1);
      EXPECT_FALSE(r.d.state.Playing) << c.what;
      // A refused image leaves no tempo behind either.
      EXPECT_EQ(r.d.state.TickPeriod, 0) << c.what;
    }
  }
}

TEST(SetMusic, TheTempoGivesThePeriod) {
  // Tempos 253 and 255 share period 8, the same value a faster mark cannot go below.
  for (auto [tempo, period] : {std::pair{20, 102}, {60, 34}, {92, 22}, {253, 8}, {255, 8}}) {
    Rig r;
    const auto image = Image({{4, 0, 0, 32}}, static_cast<uint8_t>(tempo));
    SetMusic(r.d, image.data());
    EXPECT_EQ(r.d.state.TickPeriod, period) << tempo;
  }
}

TEST(Sound, LoadsTheDivisorOrNothing) {
  for (auto [hz, divisor] : {std::pair{19, 62799}, {440, 2711}, {2637, 452}}) {
    Rig r;
    Sound(r.d, static_cast<uint16_t>(hz));
    EXPECT_EQ(r.Speaker(), divisor) << hz;
    Nosound(r.d);
    EXPECT_EQ(r.Speaker(), 0);
  }
  Rig r;
  // 18 Hz would need a divisor of 66287, which does not fit 16 bits, so neither the divisor nor
  // the gate is touched. The zero counts also show that opening the driver writes to neither port.
  Sound(r.d, 18);
  EXPECT_EQ(r.writes_42, 0);
  EXPECT_EQ(r.port_b, 0);
}

TEST(Chaining, ThePreviousHandlerKeepsItsRate) {
  for (auto [divisor, reload] : {std::pair{65536u, 274}, {32768u, 137}}) {
    Machine m;
    if (divisor != 65536) {
      // 36h selects channel 0, low byte then high byte, mode 3. This has to come before OpenMusic,
      // which works out the chain rate from the timer it finds: 65536 / 239 gives 274, 32768 / 239
      // gives 137.
      m.Out(0x43, 0x36);
      m.Out(0x40, static_cast<uint8_t>(divisor));
      m.Out(0x40, static_cast<uint8_t>(divisor >> 8));
    }
    Driver d(m);
    OpenMusic(d);
    EXPECT_EQ(d.state.ChainReload, reload) << divisor;
    uint32_t before;
    // The BIOS tick count, a 32-bit value at offset 6Ch of the BIOS data area.
    std::memcpy(&before, m.bda() + 0x6C, 4);
    m.AdvanceTo(m.device_clock() + 239ull * reload * 10);
    uint32_t after;
    std::memcpy(&after, m.bda() + 0x6C, 4);
    EXPECT_EQ(after - before, 10u) << "the BIOS tick every " << reload << " fast ticks";
    CloseMusic(d);
    EXPECT_EQ(m.GetVector(8), (platform::Vector{&Machine::BiosTimerHandler, &m}));
    // The largest count read, plus one: exact for the standard timer, one
    // count long for a mode 3 timer someone else set up.
    EXPECT_NEAR(m.pit(0).reload, divisor, 1.0) << "the divisor goes back as it was found";
  }
}

TEST(TimeCounter, CountsPlayerTicksAtTheSelectedTempo) {
  Rig r;
  const uint32_t t0 = TimeCounter(r.d);
  // The counter runs with no melody set, and later with one set but not started; SetMusic alone
  // changes its rate, to 22 fast ticks per count. Differences are compared because the starting
  // value does not matter.
  for (int i = 0; i < 256 * 3; ++i) r.FastTick();
  EXPECT_EQ(TimeCounter(r.d) - t0, 3u) << "no melody: one count per 256 fast ticks";
  const auto image = Image({{4, 0, 0, 32}}, 92);
  SetMusic(r.d, image.data());
  const uint32_t t1 = TimeCounter(r.d);
  for (int i = 0; i < 22 * 50; ++i) r.FastTick();
  EXPECT_EQ(TimeCounter(r.d) - t1, 50u);
}

TEST(OpenMusic, TwiceOrClosedTwiceChangesNothing) {
  Machine m;
  Driver d(m);
  CloseMusic(d);
  EXPECT_EQ(m.GetVector(8), (platform::Vector{&Machine::BiosTimerHandler, &m}));
  OpenMusic(d);
  const auto vector = m.GetVector(8);
  // If a second open saved the vector again, it would take the driver's own handler for the
  // previous one and chain to itself.
  OpenMusic(d);
  EXPECT_EQ(m.GetVector(8), vector);
  EXPECT_EQ(m.pit(0).reload, 239u);
  Sound(d, 440);
  CloseMusic(d);
  EXPECT_EQ(m.port_b() & 3, 3) << "closing leaves a sounding note sounding";
}

TEST(OpenForHost, ClosesOnEveryWayOut) {
  Machine m;
  Driver d(m);
  platform::RunProgram(m, [&] {
    OpenForHost(d);
    // The checks below are reached only because RunProgram does not let the exception through; by
    // then the driver must already be closed.
    throw std::runtime_error("failure");
  });
  EXPECT_FALSE(d.state.IsOpen);
  EXPECT_EQ(m.GetVector(8), (platform::Vector{&Machine::BiosTimerHandler, &m}));
}

// Interrupts that only count down are taken in runs: what is heard and
// traced is what running the routine on every one of them gives.
TEST(QuietTicks, SoundAndTraceAsTheRoutineOnEveryTick) {
  // The first 16 notes pair each trait with each timbre. Every seventh note is a rest, and
  // durations and tempo marks cycle with other periods, so the combinations keep shifting.
  std::vector<Note> notes;
  for (uint8_t i = 0; i < 24; ++i)
    notes.push_back({static_cast<uint8_t>(i % 9), static_cast<uint8_t>(i % 4),
                     static_cast<uint8_t>(i / 4 % 4), static_cast<uint8_t>(i % 7 ? 20 + i : 0),
                     static_cast<uint8_t>(i % 5 == 2   ? 1
                                          : i % 5 == 4 ? 2
                                                       : 0)});
  const auto image = Image(notes, 200);
  struct Run {
    std::vector<int16_t> samples;
    std::vector<std::tuple<uint64_t, uint16_t, uint8_t>> trace;
    uint32_t time_count = 0, bios_ticks = 0;
    bool operator==(const Run&) const = default;
  };
  const auto play = [&](bool traced, bool every_tick) {
    Run run;
    Machine m;
    Driver d(m);
    OpenMusic(d);
    // The same routine behind another vector runs on every interrupt.
    if (every_tick) m.SetVector(8, {[](void* driver) { TimerRoutine(driver); }, &d});
    if (traced)
      m.set_port_trace([&](uint64_t clock, uint16_t port, uint8_t value) {
        run.trace.emplace_back(clock, port, value);
      });
    SetMusic(d, image.data());
    RunMusic(d, 1, SizeMusic(d));
    while (d.state.Playing) {
      // 7919 clocks is about 33 fast ticks but not a multiple of 239, so the stops fall at
      // different points within a tick and cut the quiet runs in different places.
      m.AdvanceTo(m.device_clock() + 7919);
      m.speaker().RenderTo(static_cast<double>(m.device_clock()));
      m.speaker().TakeSamples(run.samples);
    }
    run.time_count = d.state.TimeCount;
    std::memcpy(&run.bios_ticks, m.bda() + 0x6C, 4);
    return run;
  };
  const Run reference = play(true, true);
  // Makes sure the melody is long enough for the chained BIOS handler to have run many times.
  EXPECT_GT(reference.bios_ticks, 10u);
  EXPECT_TRUE(play(true, false) == reference) << "traced";
  Run untraced = play(false, false);
  // The untraced run recorded nothing, so it borrows the reference trace; the comparison then
  // rests on samples, time count and BIOS ticks.
  untraced.trace = reference.trace;
  EXPECT_TRUE(untraced == reference) << "untraced";
}

}  // namespace
}  // namespace musicdrv
