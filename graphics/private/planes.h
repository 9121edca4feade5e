// How the driver writes the planes: what the EGA's write modes did, done
// in software. Offsets are 16-bit, as within the adapter's 64 KiB window,
// so no argument can reach outside the planes.
#pragma once

#include <cstdint>

#include "graphics.h"

namespace graphics::detail {

inline uint16_t At(const Driver& d, int row, int column) {
  return static_cast<uint16_t>(d.draw_base + row * kBytesPerRow + column);
}

inline uint8_t Alu(uint8_t op, uint8_t latch, uint8_t data) {
  switch (op) {
    case kAnd: return latch & data;
    case kOr: return latch | data;
    case kXor: return latch ^ data;
    default: return data;
  }
}

// Write mode 2: `colour` into the pixels of `mask`, through the raster op;
// the others keep theirs.
inline void PutColour(Driver& d, uint16_t at, uint8_t mask, uint8_t colour) {
  auto& planes = d.machine.video().planes;
  for (int p = 0; p < 4; ++p) {
    uint8_t& b = planes[p][at];
    const uint8_t data = (colour >> p) & 1 ? 0xFF : 0x00;
    b = static_cast<uint8_t>((Alu(d.raster_op, b, data) & mask) | (b & ~mask));
  }
}

// Write mode 1: one byte of all four planes from one place to another.
inline void CopyByte(Driver& d, uint16_t from, uint16_t to) {
  auto& planes = d.machine.video().planes;
  for (auto& plane : planes) plane[to] = plane[from];
}

// A bitmap row of `width_bytes` bytes (bits right-aligned in `bits`, most
// significant = leftmost pixel) in `colour` from plane offset `at`.
inline void PutBits(Driver& d, uint16_t at, uint32_t bits, int width_bytes, uint8_t colour) {
  for (int b = 0; b < width_bytes; ++b) {
    const auto mask = static_cast<uint8_t>(bits >> (8 * (width_bytes - 1 - b)));
    if (mask) PutColour(d, static_cast<uint16_t>(at + b), mask, colour);
  }
}

inline void Touch(Driver& d) {
  d.machine.video().Touch();
}

}  // namespace graphics::detail
