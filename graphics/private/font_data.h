// The 8x8 shapes the build takes from the installed console fonts.
#pragma once

#include <array>
#include <cstdint>

namespace graphics::font_data {

// 256 codes of 8 rows: what the adapter's ROM holds.
extern const std::array<uint8_t, 2048> kRomShapes;
// 64 shapes: CP866 80h-AFh (А..Я, а..п), then E0h-EFh (р..я).
extern const std::array<uint8_t, 512> kCyrillicShapes;

}  // namespace graphics::font_data
