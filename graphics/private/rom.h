// Where things lie in the adapter's ROM image.
#pragma once

#include <cstdint>

namespace graphics::rom {

// The 8x8 font: away from the default 2230h, so only the scan finds it.
inline constexpr uint16_t kFontOffset = 0x5A80;
// Eight zero bytes that look like the shape of character 0 but are not the
// font; one of them with a blank 20h as well.
inline constexpr uint16_t kDecoy = 0x2230;
inline constexpr uint16_t kNearMiss = 0x3000;

}  // namespace graphics::rom
