// One-bit pictures as rows: bits right-aligned in a uint32_t, the most
// significant bit of the row's first byte the leftmost pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace graphics::detail {

// `bits` repeated `count` times, as the pictures are written down.
struct Run {
  uint32_t bits;
  int count = 1;
};

template <std::size_t N>
constexpr std::array<uint32_t, N> Rows(std::initializer_list<Run> runs) {
  std::array<uint32_t, N> rows{};
  std::size_t i = 0;
  for (const Run& r : runs)
    for (int k = 0; k < r.count; ++k) {
      if (i == N) throw "more rows than the picture has";
      rows[i++] = r.bits;
    }
  if (i != N) throw "fewer rows than the picture has";
  return rows;
}

// A row drawn as '#' (set) and '.' (clear), leftmost pixel first.
constexpr uint32_t Drawn(std::string_view row) {
  uint32_t bits = 0;
  for (char c : row) {
    if (c != '#' && c != '.') throw "a drawn row has only # and .";
    bits = bits << 1 | (c == '#');
  }
  return bits;
}

struct Glyph {
  int bytes;  // width in bytes
  std::span<const uint32_t> rows;
};

}  // namespace graphics::detail
