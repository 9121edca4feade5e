// What the graphics tests share: a machine in graphics mode, and pictures
// of screen areas as text, so a failure shows what is drawn where.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics.h"

namespace graphics::testing {

// Bitmap rows as written down in a table: hex groups separated by commas,
// "HEX ×n" for a row repeated n times.
inline std::vector<uint32_t> Expand(std::string_view text) {
  std::vector<uint32_t> rows;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
  };
  skip();
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
    const auto bits =
        static_cast<uint32_t>(std::stoul(std::string(text.substr(i, end - i)), nullptr, 16));
    i = end;
    int count = 1;
    while (i < text.size() && text[i] == ' ') ++i;
    if (text.substr(i, 2) == "×") {  // U+00D7
      i += 2;
      std::size_t n_end = i;
      while (n_end < text.size() && std::isdigit(static_cast<unsigned char>(text[n_end]))) ++n_end;
      count = std::stoi(std::string(text.substr(i, n_end - i)));
      i = n_end;
    }
    rows.insert(rows.end(), static_cast<std::size_t>(count), bits);
    skip();
  }
  return rows;
}

// A w x h area as text: one line per row, '#' for a marked pixel.
struct Canvas {
  int x0, y0, w, h;
  std::vector<std::string> lines;
  Canvas(int x, int y, int width, int height)
      : x0(x), y0(y), w(width), h(height), lines(height, std::string(width, '.')) {}
  void Mark(int x, int y) {
    if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h) lines[y - y0][x - x0] = '#';
  }
  // Bitmap rows `width` pixels wide with their top left corner at (x, y).
  void Stamp(const std::vector<uint32_t>& rows, int width, int x, int y) {
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (int c = 0; c < width; ++c)
        if ((rows[r] >> (width - 1 - c)) & 1) Mark(x + c, y + static_cast<int>(r));
  }
  void Span(int x1, int x2, int y) {
    for (int x = x1; x <= x2; ++x) Mark(x, y);
  }
  std::string str() const {
    std::string s = "\n";
    for (int r = 0; r < h; ++r) s += std::to_string(y0 + r) + "\t" + lines[r] + "\n";
    return s;
  }
};

struct Screen {
  platform::Machine m;
  Driver d{m};
  explicit Screen(bool monochrome = false) {
    if (monochrome) m.SetBdaWord(platform::bda::kEquipment, 0x30);
    GrSetMode(d, 1);
  }
  platform::VideoMemory& video() { return m.video(); }
  int Pixel(int x, int y, uint16_t page = 0) { return PixelColour(m.video(), x, y, page); }
  // The area as text, '#' where the pixel has `colour`.
  std::string Where(int colour, int x0, int y0, int w, int h, uint16_t page = 0) {
    Canvas c(x0, y0, w, h);
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        if (Pixel(x, y, page) == colour) c.Mark(x, y);
    return c.str();
  }
  // The same for every pixel whose colour is not `background`.
  std::string NotBackground(int background, int x0, int y0, int w, int h) {
    Canvas c(x0, y0, w, h);
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        if (Pixel(x, y) != background) c.Mark(x, y);
    return c.str();
  }
  // Every pixel of a page in one colour, by direct plane writes.
  void Paint(int colour, uint16_t page = 0) {
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < kPageBytes; ++i)
        m.video().planes[p][page + i] = (colour >> p) & 1 ? 0xFF : 0x00;
  }
};

}  // namespace graphics::testing
