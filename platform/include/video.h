// The EGA adapter's video memory and how its shown page looks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace platform {

// Video memory of an EGA adapter: four 64 KiB planes. Page 0 starts at
// plane offset 0, page 1 at 8000h; the CRTC start address picks the shown one.
struct VideoMemory {
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 350;
  static constexpr int kBytesPerRow = 80;
  static constexpr uint16_t kPage1 = 0x8000;
  std::array<std::array<uint8_t, 65536>, 4> planes{};
  uint16_t start_address = 0;
  uint8_t bios_mode = 3;  // 3 text, 10h colour graphics, 0Fh monochrome graphics
  // Bumped by every writer so hosts redraw only when something changed.
  std::atomic<uint64_t> generation{0};
  void Touch() { generation.fetch_add(1, std::memory_order_relaxed); }
};

// The standard 16-colour EGA palette as 0xRRGGBB.
extern const std::array<uint32_t, 16> kEgaPalette;

// The shown page as 640x350 RGB triples (text mode shows black).
void RenderShownPage(const VideoMemory& video, uint8_t* rgb);

// Colour `index` (0..15) of a graphics mode as 0xRRGGBB.
uint32_t ShownRgb(uint8_t bios_mode, int index);
// A plane byte spread into eight 4-bit lanes, leftmost pixel highest: the
// four planes' spreads, shifted by plane and or-ed, are eight colours.
const std::array<uint32_t, 256>& PlaneLanes();

}  // namespace platform
