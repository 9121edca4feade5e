#include "platform.h"

namespace platform {

const std::array<uint32_t, 16> kEgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void RenderShownPage(const VideoMemory& video, uint8_t* rgb) {
  const bool graphics = video.bios_mode == 0x10 || video.bios_mode == 0x0F;
  const bool mono = video.bios_mode == 0x0F;
  for (int y = 0; y < VideoMemory::kHeight; ++y) {
    for (int xb = 0; xb < VideoMemory::kBytesPerRow; ++xb) {
      const uint16_t at = static_cast<uint16_t>(video.start_address + y * VideoMemory::kBytesPerRow + xb);
      for (int bit = 0; bit < 8; ++bit) {
        uint32_t colour = 0;
        if (graphics) {
          const uint8_t mask = static_cast<uint8_t>(0x80 >> bit);
          int index = 0;
          for (int p = 0; p < 4; ++p)
            if (video.planes[p][at] & mask) index |= 1 << p;
          if (mono) {
            // Monochrome graphics: plane 0 is the video bit, plane 2 intensity.
            const bool on = index & 1, bright = index & 4;
            colour = on ? (bright ? 0xFFFFFF : 0xAAAAAA) : (bright ? 0x555555 : 0x000000);
          } else {
            colour = kEgaPalette[index];
          }
        }
        uint8_t* px = rgb + (static_cast<std::size_t>(y) * VideoMemory::kWidth + xb * 8 + bit) * 3;
        px[0] = static_cast<uint8_t>(colour >> 16);
        px[1] = static_cast<uint8_t>(colour >> 8);
        px[2] = static_cast<uint8_t>(colour);
      }
    }
  }
}

}  // namespace platform
