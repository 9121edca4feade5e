// The self-playing program up to its melody: the music driver and its main
// routine as 8086 code. A .COM file is these bytes followed by a melody
// image, which DOS then finds at kPlayerImageOffset of the program segment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace musicdrv {

inline constexpr std::size_t kPlayerStubSize = 1552;
inline constexpr uint16_t kPlayerImageOffset = 0x100 + kPlayerStubSize;  // 710h

extern const std::array<uint8_t, kPlayerStubSize> kPlayerStub;

}  // namespace musicdrv
