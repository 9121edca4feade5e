/*
 * Checks mode setting, page selection and copying, the retrace wait and the search for the ROM
 * font on a simulated machine. Each test builds its own machine and driver, by hand or through
 * Screen, so no state passes from one test to another. The driver is called first, and then its
 * fields, the video registers and the plane bytes are compared with expected values. The font
 * search runs on ROM images assembled by RomOf and FontLike, and once on the adapter's own image.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "graphics.h"
#include "rom.h"
#include "screen.h"

namespace graphics {
namespace {

using testing::Screen;

// Bits 4 and 5 of the equipment word decide, and both must be set for monochrome: 4031h & 30h is
// 30h, while 10h and 20h alone mean colour. The CRTC and status ports must follow the same choice.
TEST(GrSetMode, PicksColourOrMonochromeByTheEquipmentWord) {
  const struct {
    uint16_t equipment;
    int result;
    uint8_t bios_mode;
    uint16_t crtc, status;
  } cases[] = {
      {0x0020, kColourAdapter, 0x10, 0x3D4, 0x3DA},      // 80x25 colour
      {0x0010, kColourAdapter, 0x10, 0x3D4, 0x3DA},      // 40x25 colour
      {0x0000, kColourAdapter, 0x10, 0x3D4, 0x3DA},      // EGA's own
      {0x0030, kMonochromeAdapter, 0x0F, 0x3B4, 0x3BA},  // monochrome
      {0x4031, kMonochromeAdapter, 0x0F, 0x3B4, 0x3BA},  // other bits do not count
  };
  for (const auto& c : cases) {
    platform::Machine m;
    Driver d(m);
    m.SetBdaWord(platform::bda::kEquipment, c.equipment);
    EXPECT_EQ(GrSetMode(d, 1), c.result) << std::hex << c.equipment;
    EXPECT_EQ(m.video().bios_mode, c.bios_mode) << std::hex << c.equipment;
    EXPECT_EQ(d.crtc_port, c.crtc);
    EXPECT_EQ(d.status_port, c.status);
    EXPECT_EQ(d.colour_display, c.result == kColourAdapter);
  }
}

TEST(GrSetMode, EntersAClearedScreenWithPageZeroShownAndDrawn) {
  platform::Machine m;
  Driver d(m);
  // Everything the mode change should reset is first given a different value, so a step left out
  // of GrSetMode shows up below.
  for (auto& plane : m.video().planes) plane.fill(0x5A);
  m.video().start_address = kPage1;
  d.draw_base = kPage1;
  d.pointer.hidden = false;
  const uint64_t before = m.video().generation;

  GrSetMode(d, 1);
  EXPECT_EQ(m.video().start_address, 0);
  EXPECT_EQ(d.draw_base, 0);
  EXPECT_TRUE(d.pointer.hidden);
  // GrSetMode also runs the font search, so text can be drawn right after it.
  EXPECT_EQ(d.rom_font, rom::kFontOffset);
  EXPECT_GT(m.video().generation, before);
  for (const auto& plane : m.video().planes)
    for (int i = 0; i < kPageBytes; ++i) ASSERT_EQ(plane[i], 0) << i;
}

// Mode 1 is entered first, so the return to text starts from graphics on both kinds of display.
TEST(GrSetMode, AnyOtherModeReturnsToText) {
  for (int mode : {0, 2, 3, 0xFF}) {
    for (uint16_t equipment : {0x0020, 0x0030}) {
      platform::Machine m;
      Driver d(m);
      m.SetBdaWord(platform::bda::kEquipment, equipment);
      GrSetMode(d, 1);
      GrSetMode(d, mode);
      EXPECT_EQ(m.video().bios_mode, 3) << mode << " after " << equipment;
      EXPECT_TRUE(d.pointer.hidden);
    }
  }
}

TEST(GrSetPage, ChoosesTheShownAndTheDrawingPageApart) {
  Screen s;
  GrSetPage(s.d, 1, kDrawPage);
  GrSetFillColour(s.d, 9);
  // One byte column in one row, which is pixels 0 to 7 of the page being drawn.
  GrFillBar(s.d, 0, 0, 0, 0);
  EXPECT_EQ(s.video().start_address, 0) << "page 0 stays on screen";
  EXPECT_EQ(s.Pixel(0, 0, kPage1), 9);
  EXPECT_EQ(s.Pixel(0, 0, 0), 0);

  GrSetPage(s.d, 1, kShowPage);
  EXPECT_EQ(s.video().start_address, kPage1);
  GrSetPage(s.d, 0, kShowPage | kDrawPage);
  EXPECT_EQ(s.video().start_address, 0);
  EXPECT_EQ(s.d.draw_base, 0);
  // 3 & 1 is 1, so page 1 becomes the drawing page; the call with no flags below relies on that to
  // show that nothing moved.
  GrSetPage(s.d, 3, kDrawPage);  // only bit 0 of the page counts
  EXPECT_EQ(s.d.draw_base, kPage1);
  GrSetPage(s.d, 0, 0);
  EXPECT_EQ(s.d.draw_base, kPage1) << "neither bit: nothing changes";
}

TEST(GrCopyPage, CopiesEveryPlaneAndLeavesTheSourceAlone) {
  Screen s;
  auto& planes = s.video().planes;
  // The p * 31 term gives the planes different contents, so bytes copied from the wrong plane are
  // noticed.
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 65536; ++i) planes[p][i] = static_cast<uint8_t>(i * 7 + p * 31);
  const auto before = planes;

  GrCopyPage(s.d, 0, 1);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(std::memcmp(&planes[p][kPage1], &before[p][0], kPageBytes), 0) << p;
    EXPECT_EQ(std::memcmp(&planes[p][kPage1 + kPageBytes], &before[p][kPage1 + kPageBytes],
                          65536 - kPage1 - kPageBytes),
              0)
        << "nothing past page 1's 28000 bytes";
    EXPECT_EQ(std::memcmp(&planes[p][0], &before[p][0], 32768), 0) << "page 0 and off-screen";
  }

  // With page 1 now cleared and shown, page 0 must still hold its pattern: the copy left two
  // independent pages.
  GrSetPage(s.d, 1, kDrawPage);
  GrClear(s.d, 4);
  GrSetPage(s.d, 1, kShowPage);
  for (int p = 0; p < 4; ++p)
    EXPECT_EQ(std::memcmp(&planes[p][0], &before[p][0], kPageBytes), 0) << "page 0 untouched";
  // The bottom right pixel lies in byte 349 * 80 + 79 = 27999, the last one GrClear fills.
  EXPECT_EQ(s.Pixel(639, 349, kPage1), 4);
}

TEST(GrWaitRetrace, ReturnsAtTheStartOfAFrame) {
  Screen s;
  s.m.Elapse(1234);
  GrWaitRetrace(s.d);
  EXPECT_EQ(s.m.Now() % platform::Machine::kClocksPerFrame, 0u);
  const uint64_t at = s.m.Now();
  // This wait begins exactly on a frame boundary and must still last a whole frame.
  GrWaitRetrace(s.d);
  EXPECT_EQ(s.m.Now(), at + platform::Machine::kClocksPerFrame) << "the next one, not this one";
}

// A ROM of non-zero bytes with what each case puts in.
std::vector<uint8_t> RomOf(std::initializer_list<std::pair<int, std::vector<uint8_t>>> parts) {
  // Parts are laid over the filler in order, and each must fit within the 65536 bytes because the
  // copy does not check.
  std::vector<uint8_t> rom(65536, 0x11);
  for (const auto& [at, bytes] : parts) std::copy(bytes.begin(), bytes.end(), rom.begin() + at);
  return rom;
}

// Character 0 and 20h blank, DBh solid: all the scan looks at.
std::vector<uint8_t> FontLike() {
  // The filler is neither 00h nor FFh, so no other shape can pass for a blank or a solid one.
  std::vector<uint8_t> font(256 * 8, 0x42);
  std::fill_n(font.begin(), 8, 0);
  std::fill_n(font.begin() + 0x20 * 8, 8, 0);
  std::fill_n(font.begin() + 0xDB * 8, 8, 0xFF);
  return font;
}

TEST(GrFindRomFont, TakesTheFirstPlaceThatLooksLikeTheFont) {
  // These 264 zeros cover the shapes of 0 and 20h when placed at 100h, but DBh then falls at 7D8h,
  // in the 11h filler.
  std::vector<uint8_t> blank_20h_not_solid_db(0x20 * 8 + 8, 0);
  std::vector<uint8_t> zeros(8, 0);
  // DBh's shape would be the last four bytes of the segment and the first four.
  const int kStraddle = 65536 - 0xDB * 8 - 4;
  std::vector<uint8_t> solid_half(4, 0xFF);
  const struct {
    const char* what;
    std::vector<uint8_t> rom;
    int expect;
  } cases[] = {
      {"no font: the default stays", RomOf({}), 0x2230},
      {"font at the start", RomOf({{0, FontLike()}}), 0},
      {"font at an odd offset", RomOf({{0x4321, FontLike()}}), 0x4321},
      {"a blank 0 alone is passed over", RomOf({{0x100, zeros}, {0x3000, FontLike()}}), 0x3000},
      {"DBh must be solid", RomOf({{0x100, blank_20h_not_solid_db}, {0x3000, FontLike()}}), 0x3000},
      {"the first of two", RomOf({{0x1000, FontLike()}, {0x3000, FontLike()}}), 0x1000},
      {"a font whose DBh would run past the segment's end is not found",
       RomOf({{kStraddle, zeros},
              {kStraddle + 0x20 * 8, zeros},
              {65532, solid_half},
              {0, solid_half}}),
       0x2230},
      {"the last place whose DBh still fits",
       RomOf({{65536 - 0xDC * 8,
               [] {
                 auto f = FontLike();
                 // Cut after DBh's shape, the font is 1760 bytes long and ends exactly with the
                 // segment; the full 2048 would overrun the ROM vector.
                 f.resize(0xDC * 8);
                 return f;
               }()}}),
       65536 - 0xDC * 8},
  };
  for (const auto& c : cases) {
    platform::Machine m;
    Driver d(m, c.rom.data());
    GrFindRomFont(d);
    EXPECT_EQ(d.rom_font, c.expect) << c.what;
  }
}

TEST(GrFindRomFont, FindsTheAdapterFontAwayFromTheDefault) {
  platform::Machine m;
  Driver d(m);
  // If the font lay at the default offset, the check below would pass without any search. The
  // lower blank runs at 2230h and 3000h must be passed over on the way.
  ASSERT_NE(rom::kFontOffset, 0x2230);
  GrFindRomFont(d);
  EXPECT_EQ(d.rom_font, rom::kFontOffset);
  EXPECT_EQ(d.char_height, 8);
  EXPECT_EQ(AdapterRom()[0], 0x55);
  EXPECT_EQ(AdapterRom()[1], 0xAA);
}

}  // namespace
}  // namespace graphics
