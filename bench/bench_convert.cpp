// How fast melodies convert: a 1 MB MIDI file in, an 8192-note melody out
// to each format.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "convert.h"

namespace {

void VarLen(std::string& out, uint32_t v) {
  std::string b(1, static_cast<char>(v & 0x7F));
  while (v >>= 7) b.insert(b.begin(), static_cast<char>(0x80 | (v & 0x7F)));
  out += b;
}

// Two tracks of eighths with chords of three under a melody, and tempo
// changes, until the file is 1 MB.
std::vector<uint8_t> BigMidi() {
  std::string file("MThd\0\0\0\6\0\1\0\2\1\xE0", 14);
  const auto track = [&](int channel, int base, std::size_t bytes) {
    std::string t;
    for (int i = 0; t.size() < bytes; ++i) {
      if (i % 64 == 0) {
        VarLen(t, 0);
        const uint32_t us = 400000 + 20000 * (i / 64 % 8);
        t += std::string("\xFF\x51\x03", 3);
        t += static_cast<char>(us >> 16);
        t += static_cast<char>(us >> 8);
        t += static_cast<char>(us);
      }
      const int key = base + (i * 7) % 24;
      for (int k = 0; k < 3; ++k) {
        VarLen(t, 0);
        t += static_cast<char>(0x90 | channel);
        t += static_cast<char>(key - 4 * k);
        t += '\x64';
      }
      for (int k = 0; k < 3; ++k) {
        VarLen(t, k == 0 ? 240 : 0);
        t += static_cast<char>(0x80 | channel);
        t += static_cast<char>(key - 4 * k);
        t += '\0';
      }
    }
    t += std::string("\0\xFF\x2F\0", 4);
    std::string len;
    for (int i = 3; i >= 0; --i) len += static_cast<char>(t.size() >> (8 * i));
    file += "MTrk" + len + t;
  };
  track(0, 60, 600000);
  track(1, 48, 448000);
  return {file.begin(), file.end()};
}

convert::Melody Longest() {
  convert::Melody m;
  m.tempo = 120;
  for (int i = 0; i < model::kMaxNotes; ++i) {
    const int code = i % 9, trait = i / 9 % 4, timbre = i / 36 % 4;
    const int pitch = i % 11 == 5 ? 0 : 1 + (i * 7) % 63;
    const int mark = i % 13 == 3 ? 0x40 : (i % 13 == 9 ? 0xC0 : 0);
    m.notes.push_back({static_cast<uint8_t>(code | trait << 4 | timbre << 6),
                       static_cast<uint8_t>(pitch | mark)});
  }
  return m;
}

void BM_ImportMidi1MB(benchmark::State& state) {
  const std::vector<uint8_t> file = BigMidi();
  for (auto _ : state) {
    auto r = convert::Import(file, convert::Format::kMidi);
    if (!r.ok()) state.SkipWithError(r.error().Text().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_ImportMidi1MB)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state, convert::Format format) {
  static const convert::Melody m = Longest();
  for (auto _ : state) {
    auto r = convert::Export(m, format);
    if (!r.ok()) state.SkipWithError(r.error().Text().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK_CAPTURE(BM_Export, mus, convert::Format::kMus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, com, convert::Format::kCom)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, midi, convert::Format::kMidi)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, rtttl, convert::Format::kRtttl)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, play, convert::Format::kPlay)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, c_header, convert::Format::kCHeader)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, wav, convert::Format::kWav)->Unit(benchmark::kMillisecond);

// What the .wav export is held against: a file of the same length in
// memory, a bare square wave, with no timer, driver or speaker. The
// longest melody sounds for 44 minutes: no export of it to sound can be
// quicker than this.
void BM_WavFloor(benchmark::State& state) {
  static const std::size_t samples = [] {
    const auto wav = convert::Export(Longest(), convert::Format::kWav);
    return wav.ok() ? (wav.value().size() - 44) / 2 : 0;
  }();
  for (auto _ : state) {
    std::vector<uint8_t> out(44 + 2 * samples);
    int16_t level = 9830;
    uint8_t* p = out.data() + 44;
    for (std::size_t i = 0; i < samples; ++i) {
      if (i % 55 == 0) level = static_cast<int16_t>(-level);  // ~440 Hz
      *p++ = static_cast<uint8_t>(level);
      *p++ = static_cast<uint8_t>(level >> 8);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_WavFloor)->Unit(benchmark::kMillisecond);

// The speaker's timeline alone, which every export but .mus, .com and
// .wav starts from.
void BM_SoundTimeline(benchmark::State& state) {
  static const convert::Melody m = Longest();
  for (auto _ : state) benchmark::DoNotOptimize(convert::SoundTimeline(m));
}
BENCHMARK(BM_SoundTimeline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
