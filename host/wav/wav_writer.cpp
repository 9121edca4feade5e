#include "wav_writer.h"

#include <bit>
#include <cerrno>
#include <cstring>

namespace wav {

namespace {

void Le(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}

}  // namespace

WavWriter::~WavWriter() {
  std::string ignored;
  if (file_) Close(ignored);
}

bool WavWriter::Open(const std::string& path, uint32_t rate, std::string& error) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  rate_ = rate;
  samples_ = 0;
  std::vector<uint8_t> header(44, 0);  // filled in by Close
  std::fwrite(header.data(), 1, header.size(), file_);
  return true;
}

void WavWriter::Append(const std::vector<int16_t>& samples) {
  if (!file_ || samples.empty()) return;
  if constexpr (std::endian::native == std::endian::little) {
    // The samples are already laid out as the file wants them.
    std::fwrite(samples.data(), sizeof(int16_t), samples.size(), file_);
  } else {
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const auto v = static_cast<uint16_t>(samples[i]);
      bytes[2 * i] = static_cast<uint8_t>(v);
      bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
  }
  samples_ += samples.size();
}

bool WavWriter::Close(std::string& error) {
  if (!file_) return true;
  const uint32_t data_bytes = static_cast<uint32_t>(samples_ * 2);
  std::fseek(file_, 0, SEEK_SET);
  std::fputs("RIFF", file_);
  Le(file_, 36 + data_bytes, 4);
  std::fputs("WAVEfmt ", file_);
  Le(file_, 16, 4);
  Le(file_, 1, 2);  // PCM
  Le(file_, 1, 2);  // mono
  Le(file_, rate_, 4);
  Le(file_, rate_ * 2, 4);
  Le(file_, 2, 2);
  Le(file_, 16, 2);
  std::fputs("data", file_);
  Le(file_, data_bytes, 4);
  const bool ok = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!ok || !closed) {
    error = "cannot finish the sound file";
    return false;
  }
  return true;
}

}  // namespace wav
