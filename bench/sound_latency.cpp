// How long after the program switches the speaker on the first sounding
// sample leaves for the sound card. Run with a sound card, or with SDL's
// "disk" driver (SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null), which
// takes buffers at the card's pace.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "machine_clock.h"
#include "music_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
  std::atomic<bool> armed{false};
  std::atomic<int64_t> heard_ns{0};
  static void OnBuffer(void* self, const int16_t* samples, std::size_t count) {
    auto& w = *static_cast<Watch*>(self);
    if (!w.armed.load()) return;
    for (std::size_t i = 0; i < count; ++i) {
      if (samples[i] != 0) {
        w.heard_ns = Clock::now().time_since_epoch().count();
        w.armed = false;
        return;
      }
    }
  }
};

}  // namespace

// sound_latency [FRAMES]: the sound card's buffer (default: as the editor
// chooses it).
int main(int argc, char** argv) {
  const int asked = argc > 1 ? std::atoi(argv[1]) : 0;
  platform::Machine machine(platform::TimeMode::Realtime);
  sdl_host::MachineClock clock(machine);
  Watch watch;
  clock.set_listener(&Watch::OnBuffer, &watch);
  clock.Start("sound_latency", asked);
  if (!clock.has_sound_card()) {
    std::fprintf(stderr, "sound_latency: needs a sound device (or SDL_AUDIODRIVER=disk)\n");
    return 2;
  }
  musicdrv::Driver driver(machine);
  musicdrv::OpenMusic(driver);
  std::mt19937 random(1);
  std::vector<double> ms;
  for (int trial = 0; trial < 60; ++trial) {
    std::this_thread::sleep_for(std::chrono::milliseconds(15 + random() % 40));
    watch.armed = true;
    const auto t0 = Clock::now();
    musicdrv::Sound(driver, 440);
    while (watch.armed) std::this_thread::sleep_for(std::chrono::microseconds(100));
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::duration(watch.heard_ns.load()) -
                                                           t0.time_since_epoch())
                     .count());
    musicdrv::Nosound(driver);
  }
  musicdrv::CloseMusic(driver);
  clock.Stop();
  std::sort(ms.begin(), ms.end());
  const int frames = clock.buffer_frames();
  const double buffer_ms = 1000.0 * frames / sdl_host::kSampleRate;
  std::printf(
      "speaker on to first sounding sample out: median %.2f ms, worst %.2f ms "
      "(one buffer is %.2f ms, %d frames, as the device reports it)\n",
      ms[ms.size() / 2], ms.back(), buffer_ms, frames);
  return 0;
}
