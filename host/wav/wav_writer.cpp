/*
 * Lays out 16-bit mono PCM as a WAV file, either whole in memory or streamed to disk. The header
 * carries the data length, which a stream knows only at its end, so Open writes 44 zero bytes,
 * Append puts samples behind them and counts them, and Close goes back to write the real header. A
 * failed write is not reported when it happens; the stream's error flag holds it until Close.
 */
#include "wav_writer.h"

#include <bit>
#include <cerrno>
#include <cstring>

namespace wav {

namespace {

void Le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

void Tag(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

}  // namespace

void AppendSamples(std::vector<uint8_t>& bytes, const std::vector<int16_t>& samples) {
  const std::size_t at = bytes.size();
  bytes.resize(at + 2 * samples.size());
  uint8_t* out = bytes.data() + at;
  if constexpr (std::endian::native == std::endian::little) {
    // The samples are already laid out as the file wants them.
    if (!samples.empty()) std::memcpy(out, samples.data(), 2 * samples.size());
    return;
  }
  for (const int16_t s : samples) {
    const auto v = static_cast<uint16_t>(s);
    *out++ = static_cast<uint8_t>(v);
    *out++ = static_cast<uint8_t>(v >> 8);
  }
}

std::vector<uint8_t> WavHeader(uint32_t rate, uint64_t samples) {
  const uint32_t data_bytes = static_cast<uint32_t>(samples * 2);
  std::vector<uint8_t> h;
  h.reserve(44);
  Tag(h, "RIFF");
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36, plus the data.
  Le(h, 36 + data_bytes, 4);
  Tag(h, "WAVE");
  Tag(h, "fmt ");
  Le(h, 16, 4);
  Le(h, 1, 2);  // PCM
  Le(h, 1, 2);  // mono
  Le(h, rate, 4);
  // Bytes per second: one channel of 2-byte samples, so 48000 Hz gives 96000.
  Le(h, rate * 2, 4);
  Le(h, 2, 2);
  Le(h, 16, 2);
  Tag(h, "data");
  Le(h, data_bytes, 4);
  return h;
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, uint32_t rate) {
  std::vector<uint8_t> bytes = WavHeader(rate, samples.size());
  bytes.reserve(bytes.size() + 2 * samples.size());
  AppendSamples(bytes, samples);
  return bytes;
}

WavWriter::~WavWriter() {
  // A destructor cannot report a failure, so the message is dropped here; a caller who needs the
  // result calls Close first.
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
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    AppendSamples(bytes, samples);
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
  }
  samples_ += samples.size();
}

bool WavWriter::Close(std::string& error) {
  if (!file_) return true;
  const std::vector<uint8_t> header = WavHeader(rate_, samples_);
  // fseek, unlike rewind, keeps the error flag, so ferror below still sees a write that failed in
  // Append.
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(header.data(), 1, header.size(), file_);
  const bool ok = std::ferror(file_) == 0;
  // fclose flushes what is still buffered and can itself fail, on a full disk for one, so its
  // result counts too.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!ok || !closed) {
    error = "cannot finish the sound file";
    return false;
  }
  return true;
}

}  // namespace wav
