// The speaker's sound while the music driver plays a melody.
#include <algorithm>
#include <cstring>
#include <thread>

#include "internal.h"
#include "music_driver.h"

namespace convert {

namespace {

// The speaker as the port writes leave it: port 61h's two low bits gate
// it, channel 2's count (low byte, then high) sets its pitch.
struct SpeakerPorts {
  uint8_t port_b = 0;
  bool high_next = false;
  uint8_t low = 0;
  uint16_t divisor = 0;

  void Write(uint16_t port, uint8_t value) {
    if (port == platform::port::kPortB) {
      port_b = value;
    } else if (port == platform::port::kPitMode && (value >> 6) == 2) {
      high_next = false;
    } else if (port == platform::port::kPit2) {
      if (high_next) {
        divisor = static_cast<uint16_t>(low | value << 8);
      } else {
        low = value;
      }
      high_next = !high_next;
    }
  }
  uint16_t Heard() const {
    const uint8_t gate = platform::kTimer2Gate | platform::kSpeakerData;
    return (port_b & gate) == gate ? divisor : 0;
  }
};

// The last tick of a note is never the one a tempo mark changes the
// period after, so the melody's last tick lasts as long as the one before.
void Finish(Timeline& t) {
  const std::size_t n = t.ticks.size();
  if (n >= 2) t.end = 2 * t.ticks[n - 1].clock - t.ticks[n - 2].clock;
}

// Notes first..last played as the driver plays them from `first` on (it
// sets the period the earlier notes' marks leave), with the note after
// `last` in the range so that a legato or a glide at the end still sees
// it; its ticks are dropped. `next_start` is where that note began.
std::vector<Tick> PlayRange(const std::vector<uint8_t>& image, int first, int last,
                            uint64_t& next_start) {
  std::vector<Tick> ticks;
  // Time is counted here, tick by tick, so the machine's own clock need not
  // move: a host-driven machine only notes what port accesses cost.
  platform::Machine machine(platform::TimeMode::Realtime);
  musicdrv::Driver d(machine);
  SpeakerPorts ports;
  machine.set_port_trace([&ports](uint64_t, uint16_t port, uint8_t v) { ports.Write(port, v); });
  musicdrv::SetMusic(d, image.data());
  const int count = musicdrv::SizeMusic(d);
  musicdrv::RunMusic(d, static_cast<int16_t>(first),
                     static_cast<int16_t>(std::min(last + 1, count)));
  musicdrv::DriverState& s = d.state;
  // A note of d 32nds is 8d+1 ticks.
  std::size_t expected = 0;
  for (int n = first; n <= last; ++n)
    expected += 8u * musicdrv::NoteUnits[image[model::kHeaderSize + 2 * (n - 1)] & 0x0F] + 1;
  ticks.reserve(expected);
  uint64_t clock = 0;
  next_start = 0;
  // The driver's timer routine at each fast tick that runs a player tick:
  // in between it only counts down, so those fast ticks are counted here.
  // With no timer taken over there is no old handler to chain to. As an
  // interrupt handler does, it runs with interrupts off.
  {
    platform::InterruptsOff off(machine);
    while (s.Playing) {
      const uint16_t note = s.CurrentNote;
      if (note > last) {
        next_start = clock;
        break;
      }
      s.TickCountdown = 1;
      s.ChainCountdown = 2;
      musicdrv::TimerRoutine(&d);
      ticks.push_back({clock, note, ports.Heard()});
      clock += internal::kFastTick * (s.TickCountdown == 0 ? 256 : s.TickCountdown);
    }
  }
  machine.set_port_trace(nullptr);
  return ticks;
}

}  // namespace

Timeline SoundTimeline(const Melody& melody) {
  Timeline t;
  if (!internal::Unplayable(melody).empty()) return t;
  const std::vector<uint8_t> image = internal::ImageBytes(melody);
  const int count = static_cast<int>(melody.notes.size());
  // Long melodies in parts on several threads, each on a machine of its
  // own: a part depends on the notes before it only through their marks.
  constexpr int kPart = 512;
#ifdef __EMSCRIPTEN__
  const int cores = 1;  // a page without shared memory has no threads
#else
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#endif
  const int parts = std::clamp(count / kPart, 1, std::min(cores, 16));
  std::vector<std::vector<Tick>> ticks(static_cast<std::size_t>(parts));
  std::vector<uint64_t> next(static_cast<std::size_t>(parts), 0);
  const auto run = [&](int k) {
    const int first = 1 + static_cast<int>(static_cast<int64_t>(count) * k / parts);
    const int last = static_cast<int>(static_cast<int64_t>(count) * (k + 1) / parts);
    ticks[static_cast<std::size_t>(k)] =
        PlayRange(image, first, last, next[static_cast<std::size_t>(k)]);
  };
  std::vector<std::thread> threads;
  for (int k = 1; k < parts; ++k) threads.emplace_back(run, k);
  run(0);
  for (std::thread& th : threads) th.join();
  std::size_t total = 0;
  for (const auto& part : ticks) total += part.size();
  t.ticks.reserve(total);
  uint64_t offset = 0;
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    for (Tick tick : ticks[k]) {
      tick.clock += offset;
      t.ticks.push_back(tick);
    }
    offset += next[k];
  }
  Finish(t);
  return t;
}

Timeline SoundTimelineOnMachine(const Melody& melody) {
  Timeline t;
  if (!internal::Unplayable(melody).empty()) return t;
  const std::vector<uint8_t> image = internal::ImageBytes(melody);
  platform::Machine machine(platform::TimeMode::Stepped);
  machine.set_sound_heard(false);  // the ports say what sounds
  musicdrv::Driver d(machine);
  musicdrv::OpenMusic(d);
  musicdrv::SetMusic(d, image.data());
  SpeakerPorts ports;
  const musicdrv::DriverState& s = d.state;
  uint32_t seen = s.TimeCount;
  uint64_t first = 0;
  bool done = false;  // ticks after the melody are not its own
  machine.set_port_trace([&](uint64_t clock, uint16_t port, uint8_t v) {
    if (s.TimeCount != seen && !done) {
      seen = s.TimeCount;
      if (t.ticks.empty()) first = clock;
      // The end of interrupt comes after the tick: by then a finished note
      // has given way to the next.
      uint16_t note = s.CurrentNote;
      if (port == platform::port::kPicCommand && s.NoteTick == 0)
        note = s.Playing ? static_cast<uint16_t>(note - 1) : s.LastNote;
      t.ticks.push_back({clock - first, note, ports.Heard()});
    }
    if (!s.Playing && !t.ticks.empty()) done = true;
    ports.Write(port, v);
    if (!t.ticks.empty() && port != platform::port::kPicCommand &&
        t.ticks.back().clock == clock - first)
      t.ticks.back().divisor = ports.Heard();
  });
  musicdrv::RunMusic(d, 1, musicdrv::SizeMusic(d));
  const uint64_t kChunk = internal::kFastTick * 256;
  while (d.state.Playing) machine.AdvanceTo(machine.device_clock() + kChunk);
  machine.set_port_trace(nullptr);
  musicdrv::CloseMusic(d);
  Finish(t);
  return t;
}

}  // namespace convert
