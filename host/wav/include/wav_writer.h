// WAV files of the speaker: 16-bit mono PCM, written as samples arrive, so
// an hour of sound never has to be held in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wav {

// The 44-byte header of a 16-bit mono PCM file of `samples` samples.
std::vector<uint8_t> WavHeader(uint32_t rate, uint64_t samples);
// A whole file in memory: the header, then the samples little-endian.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, uint32_t rate);
// Appends samples to a file in memory as EncodeWav lays them out.
void AppendSamples(std::vector<uint8_t>& bytes, const std::vector<int16_t>& samples);

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  bool Open(const std::string& path, uint32_t rate, std::string& error);
  void Append(const std::vector<int16_t>& samples);
  // Writes the header, which needs the final length; false if any write failed.
  bool Close(std::string& error);
  bool is_open() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  uint32_t rate_ = 0;
  uint64_t samples_ = 0;
};

}  // namespace wav
