#include "music_driver.h"

#include <algorithm>
#include <cstring>

namespace musicdrv {

namespace {

using platform::InterruptsOff;
using platform::Machine;
namespace port = platform::port;

constexpr uint8_t kChannel0Mode3 = 0x36;  // channel 0, low then high byte, mode 3
constexpr uint8_t kChannel2Mode3 = 0xB6;
constexpr uint8_t kLatchChannel0 = 0x00;
constexpr uint8_t kGateBits = platform::kTimer2Gate | platform::kSpeakerData;
constexpr uint8_t kSlowestPeriod = 100;
constexpr uint8_t kFastestPeriod = 8;

// Rounds a quotient up when twice the remainder exceeds the divisor.
uint32_t RoundedDivide(uint32_t dividend, uint32_t divisor) {
  const uint32_t q = dividend / divisor;
  return 2 * (dividend % divisor) > divisor ? q + 1 : q;
}

void SpeakerOff(Machine& m) {
  m.Out(port::kPortB, m.In(port::kPortB) & 0xFC);
}

// Sound at f: nothing for 18 Hz or less; the gate bits and the channel 2
// mode are written only when the speaker was off.
void SoundAt(Machine& m, uint16_t hz) {
  if (hz <= 18) return;
  const uint16_t divisor = static_cast<uint16_t>(kTimerClockHz / hz);
  const uint8_t b = m.In(port::kPortB);
  if ((b & kGateBits) == 0) {
    m.Out(port::kPortB, b | kGateBits);
    m.Out(port::kPitMode, kChannel2Mode3);
  }
  m.Out(port::kPit2, static_cast<uint8_t>(divisor));
  m.IoDelay();
  m.Out(port::kPit2, static_cast<uint8_t>(divisor >> 8));
}

// A tempo mark moves the period one step: slower is bit 7 of the pitch
// byte, faster is bits 7-6 = 01.
uint8_t ApplyMark(uint8_t period, uint8_t pitch_byte) {
  if (pitch_byte & 0x80) return static_cast<uint8_t>(std::min<int>(period + 1, kSlowestPeriod));
  if (pitch_byte & 0x40) return static_cast<uint8_t>(std::max<int>(period - 1, kFastestPeriod));
  return period;
}

// The frequency of the next note of the range, or -1 when there is none.
int NextFrequency(const DriverState& s) {
  const uint16_t next = static_cast<uint16_t>(s.CurrentNote + 1);
  if (next > s.LastNote) return -1;
  return FrequencyTable[s.NotesBase[2 * next + 1] & 0x3F];
}

// ---- trait routines: they may silence the note by returning 0

uint16_t NonLegato(DriverState& s, Machine&, uint16_t f) {
  if (s.NoteTick == 0) {
    s.CutTick = static_cast<uint16_t>(7 * s.CutTick);
    return f;
  }
  return s.NoteTick == s.CutTick ? 0 : f;
}

uint16_t Legato(DriverState& s, Machine&, uint16_t) {
  const uint16_t d = s.CutTick;
  s.CutTick = static_cast<uint16_t>(8 * d + 1);
  if (NextFrequency(s) == s.Frequency) s.CutTick = static_cast<uint16_t>(8 * d - 2);
  s.TraitStep = &NonLegato;
  return s.Frequency;
}

uint16_t Staccato(DriverState& s, Machine&, uint16_t f) {
  if (s.NoteTick == 0) {
    s.CutTick = static_cast<uint16_t>(3 * s.CutTick);
    return f;
  }
  return s.NoteTick == s.CutTick ? 0 : f;
}

uint16_t Glissando(DriverState& s, Machine&, uint16_t f) {
  if (s.NoteTick == 0) {
    const uint16_t d = s.CutTick;
    s.GlideStep = 0;
    const int next = NextFrequency(s);
    if (next > 0) {
      const int16_t g = static_cast<int16_t>(next - s.Frequency);
      const int span = 3 * d;
      int step = g / span;  // truncates toward zero
      if (step == 0 && g % span != 0) step = g > 0 ? 1 : -1;
      s.GlideStep = static_cast<int16_t>(step);
    }
    s.CutTick = static_cast<uint16_t>(5 * d);
    return s.Frequency;
  }
  if (s.NoteTick >= s.CutTick) {
    f = static_cast<uint16_t>(f + s.GlideStep);  // 16-bit, wraps below 0 Hz
    s.Frequency = f;
  }
  return f;
}

// ---- timbre routines, given f != 0

uint16_t Pure(DriverState&, Machine& m, uint16_t f) {
  SoundAt(m, f);
  return f;
}

uint16_t Trembling(DriverState& s, Machine& m, uint16_t f) {
  const uint16_t t = s.NoteTick;
  if (t % 4 != 0) return f;
  const uint16_t v = f / 64;
  if (t % 8 == 0)
    SoundAt(m, f);
  else if (t % 16 == 4)
    SoundAt(m, static_cast<uint16_t>(f + v));
  else
    SoundAt(m, static_cast<uint16_t>(f - v));
  return f;
}

uint16_t Hoarse(DriverState& s, Machine& m, uint16_t f) {
  const uint16_t t = s.NoteTick;
  if (t == 0)
    SoundAt(m, f);
  else if (t % 8 == 0)
    SpeakerOff(m);
  else
    m.Out(port::kPortB, m.In(port::kPortB) | kGateBits);
  return f;
}

uint16_t Tremolo(DriverState& s, Machine& m, uint16_t f) {
  const uint16_t t = s.NoteTick;
  if (t % 8 == 0) {
    f = t % 16 == 0 ? static_cast<uint16_t>(f * 2) : static_cast<uint16_t>(f / 2);
    s.Frequency = f;
  }
  SoundAt(m, f);
  return f;
}

constexpr TickRoutine kTraits[4] = {&NonLegato, &Legato, &Staccato, &Glissando};
constexpr TickRoutine kTimbres[4] = {&Pure, &Trembling, &Hoarse, &Tremolo};

void PlayerTick(DriverState& s, Machine& m) {
  s.TickCountdown = s.TickPeriod;
  ++s.TimeCount;
  if (!s.Playing) return;
  if (s.NoteTick == 0) {
    const uint8_t* note = s.NotesBase + 2 * s.CurrentNote;
    // The countdown was reloaded above with the old period, so a new one
    // is felt from the note's second tick.
    s.TickPeriod = ApplyMark(s.TickPeriod, note[1]);
    const uint8_t d = NoteUnits[note[0] & 0x0F];
    s.CutTick = d;
    s.NoteTicks = static_cast<uint16_t>(8 * d);
    s.TraitStep = kTraits[(note[0] >> 4) & 3];
    s.TimbreStep = kTimbres[note[0] >> 6];
    s.Frequency = FrequencyTable[note[1] & 0x3F];
  }
  uint16_t f = s.Frequency;
  if (f == 0) {
    SpeakerOff(m);
  } else {
    if (f <= 73) f = 73;
    f = s.TraitStep(s, m, f);
    if (f == 0) {
      s.Frequency = 0;
      SpeakerOff(m);
    } else {
      s.TimbreStep(s, m, f);
    }
  }
  if (++s.NoteTick > s.NoteTicks) {
    s.NoteTick = 0;
    if (++s.CurrentNote > s.LastNote) {
      s.CurrentNote = 0;
      s.Playing = 0;
      SpeakerOff(m);
      s.TickPeriod = s.TickCountdown = s.SavedTickPeriod;
    }
  }
}

// Interrupts that neither reach a player tick nor the old handler only
// count down; up to `most` of them are counted at once.
uint32_t TakeQuietTicks(void* driver, uint32_t most) {
  DriverState& s = static_cast<Driver*>(driver)->state;
  const uint32_t to_tick = (s.TickCountdown == 0 ? 256u : s.TickCountdown) - 1;
  const uint32_t to_chain = (s.ChainCountdown == 0 ? 65536u : s.ChainCountdown) - 1;
  const uint32_t n = std::min({most, to_tick, to_chain});
  s.TickCountdown = static_cast<uint8_t>(s.TickCountdown - n);
  s.ChainCountdown = static_cast<uint16_t>(s.ChainCountdown - n);
  return n;
}

}  // namespace

void TimerRoutine(void* driver) {
  Driver& d = *static_cast<Driver*>(driver);
  DriverState& s = d.state;
  if (--s.TickCountdown == 0) PlayerTick(s, d.machine);
  if (--s.ChainCountdown == 0) {
    s.ChainCountdown = s.ChainReload;
    // The old handler ends the interrupt itself.
    d.machine.CallHandler(s.OldTimerVector);
    return;
  }
  d.machine.Out(port::kPicCommand, platform::kEoiIrq0);
}

void Sound(Driver& d, uint16_t hz) {
  SoundAt(d.machine, hz);
}

void Nosound(Driver& d) {
  SpeakerOff(d.machine);
}

void OpenMusic(Driver& d) {
  DriverState& s = d.state;
  Machine& m = d.machine;
  if (s.IsOpen) return;
  // Measure the running divisor rather than assume the standard one, so a
  // timer someone already sped up keeps its rate for the old handler.
  uint32_t largest = 0;
  for (int i = 0; i < kOpenSamples; ++i) {
    m.Out(port::kPitMode, kLatchChannel0);
    m.IoDelay();
    const uint8_t lo = m.In(port::kPit0);
    m.IoDelay();
    const uint8_t hi = m.In(port::kPit0);
    largest = std::max<uint32_t>(largest, lo | (hi << 8));
  }
  uint32_t divisor = largest + 1;
  if (divisor >= 65000) divisor = 65536;
  s.SavedDivisor = static_cast<uint16_t>(divisor);  // 65536 wraps to 0
  s.ChainReload = s.ChainCountdown = static_cast<uint16_t>(RoundedDivide(divisor, kFastDivisor));
  s.OldTimerVector = m.GetVector(platform::vec::kTimer);
  {
    InterruptsOff off(m);
    m.SetVector(platform::vec::kTimer, {&TimerRoutine, &d});
    m.set_quiet_ticks({{&TimerRoutine, &d}, &TakeQuietTicks, platform::kEoiIrq0});
    m.Out(port::kPitMode, kChannel0Mode3);
    m.Out(port::kPit0, static_cast<uint8_t>(kFastDivisor));
    m.IoDelay();
    m.Out(port::kPit0, 0);
  }
  s.IsOpen = 1;
}

void CloseMusic(Driver& d) {
  DriverState& s = d.state;
  Machine& m = d.machine;
  if (!s.IsOpen) return;
  {
    InterruptsOff off(m);
    m.SetVector(platform::vec::kTimer, s.OldTimerVector);
    m.set_quiet_ticks({});
    m.Out(port::kPitMode, kChannel0Mode3);
    m.Out(port::kPit0, static_cast<uint8_t>(s.SavedDivisor));
    m.IoDelay();
    m.Out(port::kPit0, static_cast<uint8_t>(s.SavedDivisor >> 8));
  }
  s.IsOpen = 0;
}

void SetMusic(Driver& d, const uint8_t* image) {
  DriverState& s = d.state;
  InterruptsOff off(d.machine);
  if (s.Playing) SpeakerOff(d.machine);
  s.MelodySize = 0;
  s.Playing = 0;
  s.TickPeriod = 0;
  s.TickCountdown = 0;
  if (image[0] != 29 || std::memcmp(image + 1, kSignature, 29) != 0) return;
  const auto count = static_cast<int16_t>(image[32] | (image[33] << 8));
  const uint8_t tempo = image[34];
  if (count <= 0 || tempo < 20) return;
  s.TickPeriod = s.TickCountdown = static_cast<uint8_t>(RoundedDivide(8125, 4u * tempo));
  s.MelodySize = count;
  s.CurrentNote = 0;
  s.NotesBase = image + 33;
}

int16_t SizeMusic(const Driver& d) {
  return d.state.MelodySize;
}

void RunMusic(Driver& d, int16_t from, int16_t to) {
  DriverState& s = d.state;
  if (s.MelodySize <= 0) return;
  if (static_cast<uint16_t>(from) > static_cast<uint16_t>(s.MelodySize)) from = s.MelodySize;
  if (to <= 0) to = 1;
  // No caller asks for notes outside the melody, and none are ever read:
  // a range starting at 0 starts at the first note, one ending past the
  // melody ends at its last.
  if (from == 0) from = 1;
  if (to > s.MelodySize) to = s.MelodySize;
  if (from > to) return;
  const uint8_t before = s.TickPeriod;
  uint8_t p = before;
  for (int note = 1; note < from; ++note) p = ApplyMark(p, s.NotesBase[2 * note + 1]);
  // A melody playing now must not see the new range half set.
  InterruptsOff off(d.machine);
  s.LastNote = static_cast<uint16_t>(to);
  s.SavedTickPeriod = before;
  s.CurrentNote = static_cast<uint16_t>(from);
  s.TickPeriod = s.TickCountdown = p;
  s.NoteTick = 0;
  s.Playing = 1;
}

uint16_t WhereMusic(const Driver& d) {
  return d.state.CurrentNote;
}

void HaltMusic(Driver& d) {
  DriverState& s = d.state;
  InterruptsOff off(d.machine);
  if (!s.Playing) return;
  s.Playing = 0;
  s.TickPeriod = s.TickCountdown = s.SavedTickPeriod;
  SpeakerOff(d.machine);
}

uint32_t TimeCounter(Driver& d) {
  // Both halves of one value: the timer routine may count between reads.
  InterruptsOff off(d.machine);
  return d.state.TimeCount;
}

void OpenForHost(Driver& d) {
  OpenMusic(d);
  d.machine.AddExitHook([&d] { CloseMusic(d); });
}

void RenderMelody(platform::Machine& machine, const uint8_t* image, int16_t from, int16_t to,
                  const std::function<void(const std::vector<int16_t>&)>& take) {
  Driver driver(machine);
  OpenMusic(driver);
  SetMusic(driver, image);
  RunMusic(driver, from, to);
  std::vector<int16_t> samples;
  const uint64_t kChunk = 239 * 256;
  while (driver.state.Playing) {
    machine.AdvanceTo(machine.device_clock() + kChunk);
    machine.speaker().RenderTo(static_cast<double>(machine.device_clock()));
    samples.clear();
    machine.speaker().TakeSamples(samples);
    take(samples);
  }
  CloseMusic(driver);
  // A note sounds on its last tick: the speaker's filter settles after it.
  machine.AdvanceTo(machine.device_clock() + platform::kPitHz / 20);
  machine.speaker().Flush(static_cast<double>(machine.device_clock()));
  samples.clear();
  machine.speaker().TakeSamples(samples);
  take(samples);
}

}  // namespace musicdrv
