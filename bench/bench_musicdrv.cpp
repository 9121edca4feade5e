// How fast the music driver runs on the virtual timer: one fast tick when
// nothing starts, and whole melodies rendered to samples.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "music_driver.h"

namespace {

std::vector<uint8_t> Melody(int notes, uint8_t tempo, bool mixed) {
  std::vector<uint8_t> image(35 + 2 * notes, 0);
  image[0] = 29;
  std::memcpy(&image[1], musicdrv::kSignature, 29);
  image[32] = static_cast<uint8_t>(notes);
  image[33] = static_cast<uint8_t>(notes >> 8);
  image[34] = tempo;
  for (int i = 0; i < notes; ++i) {
    uint8_t attribute = 8;  // whole, non-legato, pure
    uint8_t pitch = static_cast<uint8_t>(1 + (i * 7) % 63);
    if (mixed) {
      attribute = static_cast<uint8_t>((i % 9) | (i % 4) << 4 | (i / 4 % 4) << 6);
      if (i % 11 == 5) pitch = 0;
      if (i % 13 == 3) pitch |= 0x40;
      if (i % 13 == 9) pitch |= 0xC0;
    }
    image[35 + 2 * i] = attribute;
    image[36 + 2 * i] = pitch;
  }
  return image;
}

void BM_FastTickIdle(benchmark::State& state) {
  platform::Machine m;
  musicdrv::Driver d(m);
  musicdrv::OpenMusic(d);
  const auto image = Melody(1, 92, false);
  musicdrv::SetMusic(d, image.data());
  for (auto _ : state) m.AdvanceTo(m.device_clock() + musicdrv::kFastDivisor);
  musicdrv::CloseMusic(d);
}
BENCHMARK(BM_FastTickIdle);

// The floor the renders are held against: a bare square wave written to
// the same kind of buffer in the same chunks, with no timer, driver or
// band-limiting. One copy of it serves both the figure and the ratios.
[[gnu::noinline]] void BareSquareWave(std::size_t total) {
  constexpr std::size_t kChunk = std::size_t{239} * 256 * 48000 / 1193181;  // a render step
  std::vector<int16_t> samples;
  int16_t level = 9830;
  std::size_t half = 0;
  for (std::size_t made = 0; made < total; made += kChunk) {
    samples.clear();
    for (std::size_t i = 0; i < kChunk; ++i) {
      if (++half == 55) half = 0, level = static_cast<int16_t>(-level);  // ~440 Hz
      samples.push_back(level);
    }
    benchmark::DoNotOptimize(samples.data());
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Renders `seconds` of a melody through driver, timer and speaker. Each
// iteration also writes the floor for as many samples, so x_floor (render
// time over floor time) compares two figures taken side by side.
void Render(benchmark::State& state, const std::vector<uint8_t>& image) {
  const double seconds = static_cast<double>(state.range(0));
  double audio = 0, rendering = 0, floor = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    platform::Machine m;
    musicdrv::Driver d(m);
    musicdrv::OpenMusic(d);
    musicdrv::SetMusic(d, image.data());
    musicdrv::RunMusic(d, 1, musicdrv::SizeMusic(d));
    std::vector<int16_t> samples;
    const uint64_t end = m.device_clock() + static_cast<uint64_t>(seconds * platform::kPitHz);
    while (d.state.Playing && m.device_clock() < end) {
      m.AdvanceTo(m.device_clock() + 239 * 256);
      m.speaker().RenderTo(static_cast<double>(m.device_clock()));
      samples.clear();
      m.speaker().TakeSamples(samples);
      benchmark::DoNotOptimize(samples.data());
    }
    musicdrv::CloseMusic(d);
    const double took = Seconds(t0);
    state.SetIterationTime(took);
    rendering += took;
    audio += static_cast<double>(m.speaker().samples_made()) / m.speaker().rate();
    const auto t1 = std::chrono::steady_clock::now();
    BareSquareWave(m.speaker().samples_made());
    floor += Seconds(t1);
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
  state.counters["x_floor"] = rendering / floor;
}

void BM_RenderLongestMelody(benchmark::State& state) {
  static const auto image = Melody(8192, 20, false);  // whole notes at tempo 20
  Render(state, image);
}
BENCHMARK(BM_RenderLongestMelody)->Arg(600)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RenderMixedMelody(benchmark::State& state) {
  static const auto image = Melody(8192, 120, true);
  Render(state, image);
}
BENCHMARK(BM_RenderMixedMelody)->Arg(600)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareSquareWaveFloor(benchmark::State& state) {
  const auto total = static_cast<std::size_t>(state.range(0)) * 48000;
  double audio = 0;
  for (auto _ : state) {
    BareSquareWave(total);
    audio += static_cast<double>(total) / 48000;
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareSquareWaveFloor)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
