/*
 * Turns the displayed EGA page into packed 24-bit RGB, from the top left. For every eight pixels a
 * byte is fetched from each of the four planes, PlaneLanes spreads its bits so the planes merge
 * into eight 4-bit indices, and ShownRgb gives the colour of an index in the current mode.
 */
#include "video.h"

#include <cstring>

namespace platform {

const std::array<uint32_t, 16> kEgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Moves each bit of a byte into its own 4-bit lane, leftmost pixel in the top lane: 81h becomes
// 10000001h. Shifted left by its plane number, a plane then fills its own bit of every lane.
const std::array<uint32_t, 256>& PlaneLanes() {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i)
        if (b & (0x80 >> i)) t[b] |= 1u << (4 * (7 - i));
    return t;
  }();
  return table;
}

uint32_t ShownRgb(uint8_t bios_mode, int index) {
  if (bios_mode != 0x0F) return kEgaPalette[index & 15];
  // Monochrome graphics: plane 0 is the video bit, plane 2 intensity.
  const bool on = index & 1, bright = index & 4;
  return on ? (bright ? 0xFFFFFF : 0xAAAAAA) : (bright ? 0x555555 : 0x000000);
}

void RenderShownPage(const VideoMemory& video, uint8_t* rgb) {
  const bool mono = video.bios_mode == 0x0F;
  if (video.bios_mode != 0x10 && !mono) {
    std::memset(rgb, 0, VideoMemory::kWidth * VideoMemory::kHeight * 3);
    return;
  }
  uint8_t palette[16][3];
  for (int i = 0; i < 16; ++i) {
    const uint32_t c = ShownRgb(video.bios_mode, i);
    palette[i][0] = static_cast<uint8_t>(c >> 16);
    palette[i][1] = static_cast<uint8_t>(c >> 8);
    palette[i][2] = static_cast<uint8_t>(c);
  }
  const auto& spread = PlaneLanes();
  uint8_t* out = rgb;
  for (int y = 0; y < VideoMemory::kHeight; ++y) {
    for (int xb = 0; xb < VideoMemory::kBytesPerRow; ++xb) {
      // The cast wraps the offset at 64K, so a page that runs past FFFFh goes on from 0.
      const auto at =
          static_cast<uint16_t>(video.start_address + y * VideoMemory::kBytesPerRow + xb);
      const uint32_t lanes = spread[video.planes[0][at]] | spread[video.planes[1][at]] << 1 |
                             spread[video.planes[2][at]] << 2 | spread[video.planes[3][at]] << 3;
      for (int i = 7; i >= 0; --i) {
        const uint8_t* c = palette[(lanes >> (4 * i)) & 15];
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
        out += 3;
      }
    }
  }
}

}  // namespace platform
