// The self-playing program's stub, run as 8086 code on the virtual PC and
// held against the C++ driver playing the same image.
#include "player_stub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "melodies.h"
#include "port_log.h"
#include "real_mode_pc.h"

namespace stubtest {
namespace {

using musicdrv::kPlayerImageOffset;
using musicdrv::kPlayerStub;
using musicdrv::kPlayerStubSize;

constexpr uint16_t kPsp = 0x1000;
// Scan code 2Eh in the high byte, character 03h in the low one, the way INT 16h hands a key over
// in AX.
constexpr uint16_t kCtrlC = 0x2E03;
constexpr uint32_t kBiosTimerVector =
    uint32_t{RealModePc::kBiosSegment} << 16 | RealModePc::kBiosTimer;

// Copied out of the RealModePc, which is gone when RunStub returns. key_tick stays empty if the
// timer was not taken over or the stub never saw a key.
struct StubRun {
  RealModePc::End end = RealModePc::End::kRunning;
  std::string fault;
  uint16_t end_cs = 0;
  std::vector<PortWrite> writes;
  std::optional<uint64_t> key_tick;  // fast ticks after the take-over
  uint64_t take_over_clock = 0;
  uint32_t vector8 = 0;
  platform::PitChannel timer;
  uint8_t port_b = 0;
  bool key_waiting = false;
};

// DOS runs the stub with `tail` behind it: the image, or whatever the file
// holds there.
StubRun RunStub(const std::vector<uint8_t>& tail, uint64_t clock_limit,
                uint32_t timer_divisor = 65536, std::optional<uint64_t> key_clock = {}) {
  RealModePc pc(timer_divisor);
  std::vector<uint8_t> program(kPlayerStub.begin(), kPlayerStub.end());
  // The tail starts right behind the stub: loaded at 100h and 1552 bytes long, that is offset
  // 710h, kPlayerImageOffset.
  program.insert(program.end(), tail.begin(), tail.end());
  pc.LoadCom(kPsp, program);
  if (key_clock) pc.ScheduleKey(*key_clock, kCtrlC);
  StubRun run;
  run.end = pc.Run(clock_limit);
  run.fault = pc.fault();
  run.end_cs = pc.end_cs();
  run.writes = pc.writes();
  // The first 36h written to the mode port counts as the take-over. With another timer_divisor the
  // RealModePc constructor writes a 36h too, but before its port trace is set, so the log does not
  // hold it.
  const auto take_over = std::find_if(run.writes.begin(), run.writes.end(), [](const PortWrite& w) {
    return w.port == platform::port::kPitMode && w.value == 0x36;
  });
  if (take_over != run.writes.end()) {
    run.take_over_clock = take_over->clock;
    if (pc.key_seen_tick()) run.key_tick = *pc.key_seen_tick() - take_over->tick;
  }
  run.vector8 = pc.Vector(platform::vec::kTimer);
  run.timer = pc.machine().pit(0);
  run.port_b = pc.machine().port_b();
  run.key_waiting = pc.machine().BiosPeekKey() >= 0;
  return run;
}

// Time enough for the stub to do what the C++ driver did, and then some.
uint64_t ClockLimit(const CppRun& reference) {
  // The limit grows with the melody: a last write at clock 10,000,000 gives 19,000,000. A stub
  // that hangs then ends as kTimeLimit and fails ExpectCleanEnd instead of running for ever.
  const uint64_t last = reference.writes.empty() ? 0 : reference.writes.back().clock;
  return last + last / 2 + 4'000'000;
}

// The program left the machine as it found it and ended the DOS way.
void ExpectCleanEnd(const StubRun& run, uint32_t timer_reload = 65536) {
  EXPECT_EQ(run.end, RealModePc::End::kProgramEnded) << run.fault;
  EXPECT_EQ(run.end_cs, kPsp) << "INT 20h needs CS at the program prefix";
  EXPECT_EQ(run.vector8, kBiosTimerVector);
  EXPECT_EQ(run.timer.reload, timer_reload);
  EXPECT_EQ(run.timer.mode, 3);
  EXPECT_FALSE(run.timer.waiting_for_count);
  // Bit 0 gates timer channel 2, bit 1 lets its output through to the speaker; both must be clear.
  EXPECT_EQ(run.port_b & 3, 0) << "the speaker was left on";
}

TEST(PlayerStubLayout, NearJumpToTheMainRoutineThenTheDriver) {
  static_assert(kPlayerStub.size() == 1552);
  static_assert(kPlayerImageOffset == 0x710);
  ASSERT_EQ(kPlayerStub[0], 0xE9) << "the stub must start with a 3-byte near jump";
  // The displacement counts from the end of the 3-byte jump, 103h. The sum does not wrap at 64 KB,
  // so a backward jump fails the upper bound below.
  const unsigned main = 0x103 + (kPlayerStub[1] | kPlayerStub[2] << 8);
  EXPECT_GT(main, 0x103u + 512) << "the main routine comes after the driver";
  EXPECT_LT(main, 0x100u + kPlayerStubSize);
  const std::string bytes(kPlayerStub.begin(), kPlayerStub.end());
  const auto signature = bytes.find(musicdrv::kSignature);
  ASSERT_NE(signature, std::string::npos) << "the driver's copy of the signature";
  EXPECT_LT(0x100 + signature, main);
}

// Stored melodies mean these frequencies: a copy off by one hertz, in C++
// or in the 8086 driver, plays every file out of tune.
TEST(PitchTable, EveryCopySoundsTheStoredPitches) {
  // Twelve codes make an octave: 32 is 440 Hz, 44 is 880. Fractions are dropped, not rounded, so
  // code 7 is 103 where rounding would give 104; a rounding formula cannot replace the list.
  constexpr uint16_t kHz[64] = {0,    73,   77,   82,   87,   92,   97,   103,  109,  116,  123,
                                130,  138,  146,  155,  164,  174,  184,  195,  207,  219,  233,
                                246,  261,  277,  293,  311,  329,  349,  369,  391,  415,  440,
                                466,  493,  523,  554,  587,  622,  659,  698,  739,  783,  830,
                                880,  932,  987,  1046, 1108, 1174, 1244, 1318, 1396, 1479, 1567,
                                1661, 1760, 1864, 1975, 2093, 2217, 2349, 2489, 2637};
  for (int code = 0; code < 64; ++code)
    EXPECT_EQ(musicdrv::FrequencyTable[code], kHz[code]) << "pitch code " << code;
  std::string words;
  for (const uint16_t hz : kHz) {
    // Low byte first, as the 8086 stores words: 440 becomes B8h 01h. The search needs all 128
    // bytes in one run.
    words += static_cast<char>(hz & 0xFF);
    words += static_cast<char>(hz >> 8);
  }
  const std::string bytes(kPlayerStub.begin(), kPlayerStub.end());
  EXPECT_NE(bytes.find(words), std::string::npos) << "the 8086 driver's table differs";
}

// ---------------------------------------------------------------- playing

struct PlayCase {
  std::string name;
  std::vector<uint8_t> image;
  uint32_t timer_divisor = 65536;
  // GoogleTest prints a failing parameter through this; the name says more than a dump of the
  // image bytes would.
  friend void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<Note> TraitsByTimbres() {
  std::vector<Note> notes;
  for (uint8_t timbre = 0; timbre < 4; ++timbre) {
    // Bases 24, 29, 34 and 39: the first glissando starts at 36 and heads for 29, the last one
    // sits on 51 with no note after it.
    const uint8_t base = static_cast<uint8_t>(24 + 5 * timbre);
    // The glissando glides down into the next timbre's first note; the last
    // one ends the melody and holds.
    notes.push_back({2, kNonLegato, Timbre(timbre), base});
    notes.push_back({3, kLegato, Timbre(timbre), static_cast<uint8_t>(base + 3)});
    notes.push_back({2, kStaccato, Timbre(timbre), static_cast<uint8_t>(base + 7)});
    notes.push_back({4, kGlissando, Timbre(timbre), static_cast<uint8_t>(base + 12)});
  }
  return notes;
}

// How a note ends depends on the one behind it, so inserting or moving a line also changes what
// the line above it tests.
std::vector<Note> LookAhead() {
  return {
      {4, kLegato, kPure, 32},       // repeated pitches under legato: each breaks off
      {4, kLegato, kTrembling, 32},  //   before the next
      {4, kLegato, kHoarse, 32},
      {4, kLegato, kTremolo, 32},  // before a different pitch: sounds through
      {4, kNonLegato, kPure, 35},
      {4, kLegato, kPure, 35},  // before a rest
      {4, kNonLegato, kPure, 0},
      {4, kGlissando, kPure, 32},       // 440 Hz up to 523 Hz
      {4, kGlissando, kTrembling, 35},  // and down again
      {4, kGlissando, kPure, 32},       // before a rest: holds
      {2, kNonLegato, kPure, 0},
      {8, kGlissando, kPure, 32},     // 26 Hz over 96 ticks: +1 a tick
      {8, kGlissando, kHoarse, 33},   // -1 a tick, not sent while hoarse
      {4, kGlissando, kTremolo, 20},  // glide and octave jumps on one Frequency
      {4, kGlissando, kTremolo, 44},
      {0, kGlissando, kPure, 63},  // 2637 Hz to 73 Hz on a 1/32: below 0 Hz
      {0, kGlissando, kTrembling, 1},
      {0, kGlissando, kPure, 1},  // no glide between equal pitches
      {4, kLegato, kPure, 1},     // the last note: nothing to look at
  };
}

std::vector<Note> SlowClamp() {
  // Tempo 20 starts at period 102, beyond what a slower mark reaches.
  std::vector<Note> notes = {{0, kNonLegato, kPure, 30, kSlower},
                             {0, kNonLegato, kPure, 31, kSlowerAlt},
                             {0, kNonLegato, kPure, 32, kSlower},
                             // from 99 and from 98 a slower mark adds one
                             {0, kNonLegato, kPure, 33, kFaster},
                             {0, kNonLegato, kPure, 34, kSlower},
                             {0, kNonLegato, kPure, 35, kFaster},
                             {0, kNonLegato, kPure, 36, kFaster},
                             {0, kNonLegato, kPure, 37, kSlower},
                             {0, kNonLegato, kPure, 38, kSlowerAlt},
                             {0, kNonLegato, kPure, 39, kSlower}};
  // i % 3 leaves kGlissando out, and the pitches run from 20 to 49 and round again.
  for (int i = 0; i < 95; ++i)  // down to period 8 and a few more
    notes.push_back({0, Trait(i % 3), kPure, static_cast<uint8_t>(20 + i % 30), kFaster});
  notes.push_back({1, kStaccato, kHoarse, 40, kSlower});
  notes.push_back({1, kNonLegato, kPure, 41, kSlowerAlt});
  return notes;
}

std::vector<Note> FastClamp() {
  return {{1, kNonLegato, kPure, 40, kFaster}, {1, kNonLegato, kPure, 41, kFaster},
          {1, kLegato, kTremolo, 42, kFaster}, {1, kNonLegato, kPure, 43, kSlower},
          {1, kStaccato, kPure, 44, kSlower},  {1, kNonLegato, kTrembling, 45, kFaster},
          {1, kNonLegato, kPure, 46, kFaster}, {1, kGlissando, kPure, 47, kFaster},
          {1, kNonLegato, kPure, 48}};
}

std::vector<Note> RestsAndLengths() {
  std::vector<Note> notes;
  // Odd codes take pitch 63 and even ones pitch 1, the two ends of the table. Code 5, for one, is
  // a trembling 2637 Hz note followed by a rest of code 4.
  for (uint8_t code = 0; code < 16; ++code) {  // 9 to 15 last as long as 8
    notes.push_back({code, kNonLegato, Timbre(code % 4), static_cast<uint8_t>(code % 2 ? 63 : 1)});
    notes.push_back({static_cast<uint8_t>(2 + 2 * (code % 4)), kNonLegato, kPure, 0});
  }
  notes.push_back({8, kLegato, kTrembling, 1});  // 73 Hz trembles by 1 Hz
  return notes;
}

std::vector<Note> Tune() {
  return {{4, kNonLegato, kPure, 32}, {2, kLegato, kPure, 34},         {2, kLegato, kPure, 36},
          {4, kStaccato, kPure, 37},  {6, kNonLegato, kTrembling, 39}, {4, kGlissando, kPure, 37},
          {4, kNonLegato, kPure, 32}, {4, kNonLegato, kPure, 0},       {7, kLegato, kTremolo, 25}};
}

// 8192 notes need the count's high byte (2000h) and make an image of 16,419 bytes. The seed is
// fixed, so a failure comes back on the next run.
std::vector<Note> LongMelody() {
  std::vector<Note> notes;
  uint32_t seed = 12345;
  for (int i = 0; i < 8192; ++i) {
    seed = seed * 1103515245 + 12345;
    // The lowest bits of such a generator repeat after a few steps, so they are dropped. Trait,
    // timbre and pitch then come from separate bits of r: 0-1, 2-3 and 4-9.
    const uint32_t r = seed >> 8;
    notes.push_back({0, Trait(r % 4), Timbre(r / 4 % 4), static_cast<uint8_t>(r / 16 % 64),
                     i % 7 == 0 ? kFaster : kNoMark});
  }
  return notes;
}

std::vector<PlayCase> PlayCases() {
  std::vector<uint8_t> tune = Image(92, Tune());
  tune[30] = 0xFF;  // the signature field's last two bytes are never looked at
  tune[31] = 0xEE;
  return {
      {"EveryTraitByEveryTimbre", Image(253, TraitsByTimbres())},
      {"LegatoAndGlissandoLookAhead", Image(169, LookAhead())},
      {"SlowerMarksStopAt100FasterAt8", Image(20, SlowClamp())},
      {"FasterAtPeriod8Stays8", Image(255, FastClamp())},
      {"RestsShortestAndLongestNotes", Image(120, RestsAndLengths())},
      {"TuneWithAnySignatureTail", tune},
      {"TimerAlreadySpedUp", Image(253, TraitsByTimbres()), 32768},
      {"EightThousandOneHundredNinetyTwoNotes", Image(253, LongMelody())},
  };
}

class PlayerStubPlays : public testing::TestWithParam<PlayCase> {};

TEST_P(PlayerStubPlays, AsTheCppDriverDoesTickForTick) {
  const PlayCase& c = GetParam();
  // The C++ driver goes first, because the clock of its last write sets the stub's time limit.
  const CppRun reference = RunCppDriver(c.image, c.timer_divisor);
  // An image the C++ driver refused would leave two silent logs to compare, and the test could
  // pass without a note played.
  ASSERT_GT(reference.melody_size, 0);
  const StubRun run = RunStub(c.image, ClockLimit(reference), c.timer_divisor);
  // The reload is held against what the C++ driver left after CloseMusic, which for
  // TimerAlreadySpedUp need not be 65536.
  ExpectCleanEnd(run, reference.timer_reload);
  EXPECT_TRUE(SameWrites(run.writes, reference.writes));
}

INSTANTIATE_TEST_SUITE_P(Melodies, PlayerStubPlays, testing::ValuesIn(PlayCases()),
                         [](const testing::TestParamInfo<PlayCase>& info) {
                           return info.param.name;
                         });

// ---------------------------------------------------------------- a key

TEST(PlayerStubKey, StopsTheSoundAtOnceAndEndsTheProgram) {
  // The first note must sound without a break around tick 5000: the loop below fails on a
  // speaker-on write that follows an off.
  const std::vector<uint8_t> image =
      Image(20, {{8, kLegato, kPure, 32}, {8, kNonLegato, kTremolo, 40}});
  // The stub takes the timer over at the same moment whatever follows it.
  const StubRun silent = RunStub({}, 20'000'000);
  ASSERT_GT(silent.take_over_clock, 0u);
  const uint64_t kFastTicks = 5000;  // well inside the first note
  // The 100 extra counts put the key inside tick 5000 and not on its edge, where one poll more or
  // less could change the tick.
  const uint64_t key_clock = silent.take_over_clock + kFastTicks * musicdrv::kFastDivisor + 100;

  const StubRun run = RunStub(image, 40'000'000, 65536, key_clock);
  ExpectCleanEnd(run);
  EXPECT_FALSE(run.key_waiting) << "the key must be read, not left for the command line";
  ASSERT_TRUE(run.key_tick.has_value());
  EXPECT_EQ(*run.key_tick, kFastTicks);

  const DriverLog log = Normalise(run.writes);
  bool sounding = false;
  std::optional<uint64_t> silenced;
  for (const PortWrite& w : log.from_open) {
    if (w.port != platform::port::kPortB) continue;
    // Either bit set counts as sound; off means both are clear. Off writes before the first sound
    // are passed over, and just the first one after it is kept.
    if (w.value & 3) {
      EXPECT_FALSE(silenced) << "the speaker came on again at tick " << w.tick;
      sounding = true;
    } else if (sounding && !silenced) {
      silenced = w.tick;
    }
  }
  ASSERT_TRUE(silenced.has_value()) << "the speaker was never switched off";
  EXPECT_EQ(*silenced, *run.key_tick) << "off in the fast tick the key was seen";
  EXPECT_TRUE(SameWrites(run.writes, RunCppDriver(image, 65536, *run.key_tick).writes));
}

// ---------------------------------------------------------------- no melody

struct BadTail {
  std::string name;
  std::vector<uint8_t> bytes;
  friend void PrintTo(const BadTail& t, std::ostream* os) { *os << t.name; }
};

std::vector<uint8_t> Valid() {
  return Image(92, {{4, kNonLegato, kPure, 32}});
}

// Changes one byte of the 37-byte valid image, so a refusal can come from that byte alone. `at`
// must stay below 37.
std::vector<uint8_t> With(std::size_t at, uint8_t value) {
  std::vector<uint8_t> image = Valid();
  image[at] = value;
  return image;
}

std::vector<BadTail> BadTails() {
  // Byte 29 is the last signature character, and tempo 19 is one below the 20 that the slow melody
  // plays with.
  return {
      {"NoImage", {}},
      {"LeftoverBytes", std::vector<uint8_t>(64, 0xE5)},
      {"SignatureLength28", With(0, 28)},
      {"SignatureFirstCharacter", With(1, 'm')},
      {"SignatureLastCharacter", With(29, '1')},
      {"CountZero", With(32, 0)},
      {"CountTopBitSet",
       [] {
         // Count 8001h: the low byte alone would pass as one note, so the high byte has to be
         // looked at. Read as a signed word it is -32767.
         auto i = With(33, 0x80);
         i[32] = 1;
         return i;
       }()},
      {"CountMinusOne",
       [] {
         auto i = With(33, 0xFF);
         i[32] = 0xFF;
         return i;
       }()},
      {"Tempo19", With(34, 19)},
      {"Tempo0", With(34, 0)},
  };
}

class PlayerStubRefuses : public testing::TestWithParam<BadTail> {};

TEST_P(PlayerStubRefuses, EndsAtOnceWithoutASound) {
  const StubRun run = RunStub(GetParam().bytes, 20'000'000);
  ExpectCleanEnd(run);
  const DriverLog log = Normalise(run.writes);
  // The stub is expected to take the timer over even with nothing to play. An empty log would let
  // the loop below pass without checking a thing, and back() needs an element.
  ASSERT_FALSE(log.from_open.empty());
  for (const PortWrite& w : log.from_open) {
    EXPECT_NE(w.port, platform::port::kPit2) << "a tone was set up at tick " << w.tick;
    if (w.port == platform::port::kPortB) {
      EXPECT_EQ(w.value & 3, 0) << "speaker on at tick " << w.tick;
    }
  }
  // Ticks count from the take-over, so the last write of the run, timer hand-back included, must
  // fall in tick 0 or 1.
  EXPECT_LE(log.from_open.back().tick, 1u) << "the timer was given back late";
}

INSTANTIATE_TEST_SUITE_P(Images, PlayerStubRefuses, testing::ValuesIn(BadTails()),
                         [](const testing::TestParamInfo<BadTail>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace stubtest
