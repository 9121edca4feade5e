// PNG files of the machine's pictures: screenshots and printed paper.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace png {

enum class Format {
  Rgb8,   // three bytes a pixel
  Grey1,  // one bit a pixel, bit 7 leftmost, each row padded to whole bytes; 0 is black
};

// The bytes of a PNG file of `height` rows of `width` pixels, top row first.
// Empty if zlib fails.
std::vector<uint8_t> EncodePng(const uint8_t* pixels, int width, int height, Format format);

// RGB24 to a PNG file, replacing it. Returns false and sets `error` when it can't.
bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height,
              std::string& error);

}  // namespace png
