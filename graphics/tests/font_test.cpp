/*
 * Checks which shape each character code is drawn with, and that the shapes themselves are the
 * expected ones. Painted sends a code through GrText and rebuilds eight row bytes from the pixels,
 * in the same layout as the font tables, so the two compare directly. Other tests read the
 * Cyrillic table or the ROM without the driver, which separates wrong font data from a wrong
 * choice of font.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "font_data.h"
#include "graphics.h"
#include "rom.h"
#include "screen.h"

namespace graphics {
namespace {

using testing::Screen;

// Taking ints lets the rows be written as plain hex without narrowing errors. Rows not given stay
// zero, and more than eight would run past the array.
std::array<uint8_t, 8> Shape(std::initializer_list<int> rows) {
  std::array<uint8_t, 8> s{};
  int i = 0;
  for (int r : rows) s[i++] = static_cast<uint8_t>(r);
  return s;
}

// The shape GrText paints for one character, read back from the screen.
std::array<uint8_t, 8> Painted(Driver& d, uint8_t code) {
  // Byte column 10 is pixel 80, where the reading starts. Ink is 15 on paper 0, and the whole cell
  // is repainted, so one driver can serve many calls.
  GrText(d, 10, 100, {0, 15}, &code, 1);
  std::array<uint8_t, 8> s{};
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < 8; ++x)
      if (PixelColour(d.machine.video(), 80 + x, 100 + r) == 15) s[r] |= 0x80 >> x;
  return s;
}

// The cases reach both ends of the table: 80h is entry 0 and EFh is entry 48 + 15 = 63.
TEST(GrFont, CyrillicShapesAreTheListedOnes) {
  const struct {
    const char* letter;
    uint8_t code;
    std::array<uint8_t, 8> shape;
  } cases[] = {
      {"А", 0x80, Shape({0x1E, 0x36, 0x66, 0x66, 0x7E, 0x66, 0x66, 0x00})},
      {"Б", 0x81, Shape({0x7C, 0x60, 0x60, 0x7C, 0x66, 0x66, 0x7C, 0x00})},
      {"Ж", 0x86, Shape({0xDB, 0xDB, 0x7E, 0x3C, 0x7E, 0xDB, 0xDB, 0x00})},
      {"Щ", 0x99, Shape({0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xFF, 0x03})},
      {"Ы", 0x9B, Shape({0xC6, 0xC6, 0xC6, 0xF6, 0xDE, 0xDE, 0xF6, 0x00})},
      {"Я", 0x9F, Shape({0x3E, 0x66, 0x66, 0x66, 0x3E, 0x36, 0x66, 0x00})},
      {"а", 0xA0, Shape({0x00, 0x00, 0x78, 0x0C, 0x7C, 0xCC, 0x76, 0x00})},
      {"ж", 0xA6, Shape({0x00, 0x00, 0xDB, 0x7E, 0x3C, 0x7E, 0xDB, 0x00})},
      {"я", 0xEF, Shape({0x00, 0x00, 0x3E, 0x66, 0x3E, 0x36, 0x66, 0x00})},
  };
  Screen s;
  for (const auto& c : cases) EXPECT_EQ(Painted(s.d, c.code), c.shape) << c.letter;
}

TEST(GrFont, CyrillicLettersKeepToTheirRows) {
  // Capitals rows 0..6, small letters 2..6; б and й reach into row 1, and
  // Д, Ц, Щ, д, ц, щ hang into row 7.
  const std::string capitals = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
  for (int i = 0; i < 64; ++i) {
    const uint8_t* shape = &font_data::kCyrillicShapes[i * 8];
    const uint8_t code = static_cast<uint8_t>(i < 48 ? 0x80 + i : 0xE0 + i - 48);
    const bool capital = i < 32;
    // Small letters sit 32 entries after their capitals: 4, 22 and 25 are Д, Ц and Щ, and 36, 54
    // and 57 are д, ц and щ.
    const bool descender = i == 4 || i == 22 || i == 25 || i == 36 || i == 54 || i == 57;
    const bool ascender = i == 33 || i == 41;
    // A blank shape would leave 8 and -1 here and fail both checks.
    int first = 8, last = -1;
    for (int r = 0; r < 8; ++r)
      if (shape[r]) {
        first = std::min(first, r);
        last = std::max(last, r);
      }
    EXPECT_EQ(first, capital ? 0 : ascender ? 1 : 2) << std::hex << int{code};
    EXPECT_EQ(last, descender ? 7 : 6) << std::hex << int{code};
  }
}

TEST(GrFont, TheOwnTableServesCyrillicAndTheRomEverythingElse) {
  Screen s;
  const uint8_t* rom = AdapterRom().data() + s.d.rom_font;
  for (int c = 0; c < 256; ++c) {
    std::array<uint8_t, 8> expect{};
    const bool own = (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xEF);
    // Used just where own is true; for codes below 80h it is negative and never indexes the table.
    const int entry = c <= 0xAF ? c - 0x80 : 48 + c - 0xE0;
    for (int r = 0; r < 8; ++r)
      expect[r] = own ? font_data::kCyrillicShapes[entry * 8 + r] : rom[c * 8 + r];
    ASSERT_EQ(Painted(s.d, static_cast<uint8_t>(c)), expect) << std::hex << c;
  }
}

// Reading the ROM directly avoids the Cyrillic substitution: here 80h is Ç, while GrText draws А
// for it.
TEST(GrFont, TheRomIsAWesternAdapterFont) {
  const uint8_t* rom = AdapterRom().data() + rom::kFontOffset;
  auto shape = [&](int c) {
    std::array<uint8_t, 8> s{};
    for (int r = 0; r < 8; ++r) s[r] = rom[c * 8 + r];
    return s;
  };
  EXPECT_EQ(shape(0x00), Shape({0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(shape(0x20), Shape({0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(shape(0xDB), Shape({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(shape('A'), Shape({0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}));
  EXPECT_EQ(shape(0xC4), Shape({0, 0, 0, 0xFF, 0, 0, 0, 0})) << "─ joins its neighbours";
  EXPECT_EQ(shape(0xF1), Shape({0x18, 0x18, 0x7E, 0x18, 0x18, 0x00, 0x7E, 0x00})) << "±";
  EXPECT_EQ(shape(0x80), Shape({0x7C, 0xC6, 0xC0, 0xC0, 0xC6, 0x7C, 0x0C, 0x78}))
      << "Ç, not Cyrillic";
}

TEST(GrFont, TextFollowsTheLocatedRomFont) {
  std::vector<uint8_t> rom(65536, 0x11);
  const int at = 0x1234;
  // Each code gets its own pattern, so a wrong offset or code changes the result: row 1 of 'Q' is
  // 51h ^ 25h = 74h.
  for (int c = 0; c < 256; ++c)
    for (int r = 0; r < 8; ++r) rom[at + c * 8 + r] = static_cast<uint8_t>(c ^ (r * 0x25));
  // The search needs these three shapes, so they are written after the patterns, over what the
  // loop left there.
  for (int r = 0; r < 8; ++r) {
    rom[at + r] = 0;
    rom[at + 0x20 * 8 + r] = 0;
    rom[at + 0xDB * 8 + r] = 0xFF;
  }
  platform::Machine m;
  Driver d(m, rom.data());
  GrSetMode(d, 1);
  // Stops here if the search missed, since the painted shape would then say nothing about the font
  // in use.
  ASSERT_EQ(d.rom_font, at);
  std::array<uint8_t, 8> expect{};
  for (int r = 0; r < 8; ++r) expect[r] = static_cast<uint8_t>('Q' ^ (r * 0x25));
  EXPECT_EQ(Painted(d, 'Q'), expect);
}

}  // namespace
}  // namespace graphics
