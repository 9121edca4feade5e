/*
 * Builds a PNG picture and a WAV recording byte by byte, with zlib for compression and checksums.
 * A picture is put together whole in memory, chunk by chunk, and then written in one go. A
 * recording grows on disk instead: Open leaves room for a header, Append adds samples and counts
 * them, and Close goes back to fill in the sizes. PNG numbers are big-endian and WAV numbers
 * little-endian, hence the two integer writers.
 */
#include <cstring>
#include <vector>
#include <zlib.h>

#include "sim.h"

namespace sim {

namespace {

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

// The length counts the data alone, while the checksum covers the type letters and the data, so
// start is taken after the length. IEND has length 0 and a checksum over its four letters.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  Put32(png, static_cast<uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Put32(png, static_cast<uint32_t>(
                 crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

void Le(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}

}  // namespace

bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height,
              std::string& error) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), rgb + static_cast<std::size_t>(y) * width * 3,
               rgb + static_cast<std::size_t>(y + 1) * width * 3);
  }
  // compressBound gives the worst case; compress2 then overwrites packed_size with the real size,
  // and the resize below cuts off the unused tail.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) !=
      Z_OK) {
    error = "cannot compress the picture";
    return false;
  }
  packed.resize(packed_size);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, static_cast<uint32_t>(width));
  Put32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", {});
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose stands first so that the file is closed even after a short write; buffered bytes may
  // also fail as late as this.
  if (std::fclose(f) != 0 || !ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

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
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(v);
    bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), file_);
  samples_ += samples.size();
}

bool WavWriter::Close(std::string& error) {
  if (!file_) return true;
  const uint32_t data_bytes = static_cast<uint32_t>(samples_ * 2);
  std::fseek(file_, 0, SEEK_SET);
  std::fputs("RIFF", file_);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36. For 48000 samples the data is
  // 96000 bytes and this field 96036.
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
  // A failed write in Open or Append still shows here, since fseek does not clear the stream's
  // error flag.
  const bool ok = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!ok || !closed) {
    error = "cannot finish the sound file";
    return false;
  }
  return true;
}

}  // namespace sim
