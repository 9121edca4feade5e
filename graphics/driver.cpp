// The adapter: mode, pages, retrace and the ROM font.
//
// The EGA's write modes, bit mask and map mask are not modelled: every
// function writes the planes directly and leaves nothing set up behind it.
// The pointer is drawn only from the mouse handler, which runs at poll
// points and never inside another driver function, so no function can find
// its writes disturbed half-way and there is no mode to remember or restore.
#include <algorithm>
#include <cstring>

#include "graphics.h"
#include "planes.h"

namespace graphics {

namespace {

constexpr uint16_t kEquipmentVideoBits = 0x30;  // 11b: monochrome 80x25
constexpr uint8_t kBiosText = 0x03;
constexpr uint8_t kBiosColourGraphics = 0x10;
constexpr uint8_t kBiosMonoGraphics = 0x0F;

// What the BIOS does on a mode set besides the mode: page 0 at the start of
// the screen and the display memory cleared.
void BiosSetMode(platform::VideoMemory& video, uint8_t mode) {
  for (auto& plane : video.planes) plane.fill(0);
  video.start_address = 0;
  video.bios_mode = mode;
  video.Touch();
}

}  // namespace

int GrSetMode(Driver& d, int mode) {
  d.pointer.hidden = true;
  if (mode != 1) {
    BiosSetMode(d.machine.video(), kBiosText);
    return 0;
  }
  const bool mono =
      (d.machine.BdaWord(platform::bda::kEquipment) & kEquipmentVideoBits) == kEquipmentVideoBits;
  d.crtc_port = mono ? 0x3B4 : 0x3D4;
  d.status_port = mono ? 0x3BA : 0x3DA;
  d.colour_display = !mono;
  BiosSetMode(d.machine.video(), mono ? kBiosMonoGraphics : kBiosColourGraphics);
  GrClear(d, 0);
  GrSetPage(d, 0, kShowPage | kDrawPage);
  GrFindRomFont(d);
  return mono ? kMonochromeAdapter : kColourAdapter;
}

void GrCopyPage(Driver& d, int source, int destination) {
  auto& video = d.machine.video();
  const std::size_t from = (source & 1) ? kPage1 : 0;
  const std::size_t to = (destination & 1) ? kPage1 : 0;
  if (from != to)
    for (auto& plane : video.planes) std::memcpy(&plane[to], &plane[from], kPageBytes);
  video.Touch();
}

void GrSetPage(Driver& d, int page, int what) {
  const uint16_t base = (page & 1) ? kPage1 : 0;
  if (what & kShowPage) {
    d.machine.video().start_address = base;
    d.machine.video().Touch();
  }
  if (what & kDrawPage) d.draw_base = base;
}

void GrWaitRetrace(Driver& d) {
  d.machine.WaitRetrace();
}

void GrFindRomFont(Driver& d) {
  constexpr int kShape = 8;
  constexpr int kLastTested = 0xDB * kShape + kShape;  // bytes a candidate must have
  auto blank = [&](int at) {
    return std::all_of(d.rom + at, d.rom + at + kShape, [](uint8_t b) { return b == 0; });
  };
  auto solid = [&](int at) {
    return std::all_of(d.rom + at, d.rom + at + kShape, [](uint8_t b) { return b == 0xFF; });
  };
  for (int f = 0; f + kLastTested <= 65536; ++f) {
    if (blank(f) && blank(f + 0x20 * kShape) && solid(f + 0xDB * kShape)) {
      d.rom_font = static_cast<uint16_t>(f);
      d.char_height = 8;
      return;
    }
  }
}

int PixelColour(const platform::VideoMemory& video, int x, int y, uint16_t page) {
  const auto at = static_cast<uint16_t>(page + y * kBytesPerRow + x / 8);
  const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
  int colour = 0;
  for (int p = 0; p < 4; ++p)
    if (video.planes[p][at] & bit) colour |= 1 << p;
  return colour;
}

}  // namespace graphics
