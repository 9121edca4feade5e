/*
 * Builds a whole PNG in memory and, for WritePng, puts it in a file. EncodePng lays out the raw
 * rows, deflates them as one zlib stream and wraps the result in chunks; Chunk and Put32 append to
 * the vector they are given, so the order of calls is the order in the file. WritePng encodes
 * before it opens the path, so a failed compression leaves an existing file alone.
 */
#include "png_writer.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace png {

namespace {

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

// Copies exactly four characters of `type`. The length counts the data alone while the CRC covers
// type and data, so `start` is taken after the length.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  Put32(png, static_cast<uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Put32(png,
        static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint8_t* pixels, int width, int height, Format format) {
  // A grey row of 9 pixels takes (9 + 7) / 8 = 2 bytes.
  const std::size_t row_bytes = format == Format::Rgb8 ? static_cast<std::size_t>(width) * 3
                                                       : (static_cast<std::size_t>(width) + 7) / 8;
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(height) * (row_bytes + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    const uint8_t* row = pixels + static_cast<std::size_t>(y) * row_bytes;
    raw.insert(raw.end(), row, row + row_bytes);
  }
  // Goes into compress2 as the room available and comes out as the bytes used.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
    return {};
  packed.resize(packed_size);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, static_cast<uint32_t>(width));
  Put32(ihdr, static_cast<uint32_t>(height));
  if (format == Format::Rgb8)
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  else
    ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});  // 1-bit grey
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", {});
  return png;
}

bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height,
              std::string& error) {
  const std::vector<uint8_t> png = EncodePng(rgb, width, height, Format::Rgb8);
  if (png.empty()) {
    error = "cannot compress the picture";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose comes first so that it runs even after a short write; buffered bytes may fail only
  // here.
  if (std::fclose(f) != 0 || !ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace png
