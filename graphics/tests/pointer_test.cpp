/*
 * Checks the pointer drawn by GrShowPointer and taken away by GrHidePointer, then the installing
 * and removing of the mouse handler. The picture tests compare two texts of the same window:
 * Around reads it back from the simulated screen, and Expected builds it from row words whose bit
 * 31 is the frame's leftmost pixel. The other pointer tests look at whole planes, single pixels,
 * the driver's pointer state or the machine's clock. The mouse tests need no screen and work on a
 * bare Machine, with Record collecting the events.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics.h"
#include "screen.h"

namespace graphics {
namespace {

using testing::Canvas;
using testing::Expand;
using testing::Screen;

// Paper 3 differs from both pointer colours and from the 15 and 0 of the other shapes, so Around
// can tell picture from background.
constexpr model::ColourPair kPointer{12, 0};  // colour A, colour B
constexpr int kPaper = 3;

// The hand as listed, in its 32-pixel frame; `shifted` gives the copy for
// the odd 4-pixel place.
std::vector<uint32_t> HandA(bool shifted) {
  std::vector<uint32_t> rows;
  // Nine 16-bit rows and then sixteen 24-bit rows are moved up to begin at bit 31. 0700 becomes
  // 07000000, which sets frame columns 5 to 7.
  for (uint32_t r : Expand("0700 ×3, 0780 ×4, 07C0, 07DF")) rows.push_back(r << 16);
  for (uint32_t r : Expand("07FF80, 07FFF0, 1FFFFC, 7FFFFE, 7FFFFF ×2, 3FFFFF ×2, 1FFFFF, "
                           "1FFFFE, 0FFFFC, 07FFF8, 03FFF8, 03FFF0, 01FFF0 ×2"))
    rows.push_back(r << 8);
  if (shifted) {
    for (auto& r : rows) r >>= 4;
    // The second copy is not a pure shift. Shifted, row 2 would cover columns 9 to 11 but has 9 to
    // 12, and row 10 would cover 9 to 23 but ends at 22, so both are built afresh.
    rows[2] = 0;
    for (int c = 9; c <= 12; ++c) rows[2] |= 1u << (31 - c);
    rows[10] = 0;
    for (int c = 9; c <= 22; ++c) rows[10] |= 1u << (31 - c);
  }
  return rows;
}

std::vector<uint32_t> HandB(bool shifted) {
  std::vector<uint32_t> rows;
  // These rows are 8 bits wide at the left of the frame: 08 sets column 4, or column 8 when
  // shifted, just left of colour A's edge.
  for (uint32_t r :
       Expand("00 ×2, 08 ×3, 18 ×3, 38 ×3, E8, 88 ×3, C8 ×2, 60 ×2, 70, 38, 3C, 1C, 1E ×2"))
    rows.push_back(shifted ? r << 20 : r << 24);
  return rows;
}

// The area around a pointer at (x, y) as text: A for colour A, B for colour
// B, '.' for the paper.
std::string Around(Screen& s, int x, int y, int colour_a = 12, int colour_b = 0) {
  std::string out = "\n";
  for (int row = y - 14; row < y + 27; ++row) {
    for (int col = x - 16; col < x + 32; ++col) {
      // Near an edge the window hangs over the 640 by 350 screen: for x = 6 it starts at column
      // -10. Such places count as paper and are not read.
      if (row < 0 || row >= 350 || col < 0 || col >= 640) {
        out += '.';
        continue;
      }
      const int c = s.Pixel(col, row);
      // Expected has no '?', so a pixel in any fourth colour makes the comparison fail.
      out += c == colour_a ? 'A' : c == colour_b ? 'B' : c == kPaper ? '.' : '?';
    }
    out += "\n";
  }
  return out;
}

// The same for what the pictures should give: frame at pixel `frame`, top
// row `top`.
std::string Expected(int x, int y, int frame, int top, const std::vector<uint32_t>& a,
                     const std::vector<uint32_t>& b) {
  // The 41 lines of 48 must match the loops in Around, or the two texts can't be equal.
  std::vector<std::string> lines(41, std::string(48, '.'));
  auto put = [&](const std::vector<uint32_t>& rows, char ch) {
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (int c = 0; c < 32; ++c)
        if ((rows[r] >> (31 - c)) & 1) {
          const int line = top + static_cast<int>(r) - (y - 14), col = frame + c - (x - 16);
          if (line >= 0 && line < 41 && col >= 0 && col < 48) lines[line][col] = ch;
        }
  };
  // Colour B goes on last and wins where both have a bit, as in row 12 of the hand at column 4.
  put(a, 'A');
  put(b, 'B');
  std::string out = "\n";
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// A small picture: '#' white, 'x' black, '.' unchanged, `width` pixels from
// frame column `at`.
std::pair<std::vector<uint32_t>, std::vector<uint32_t>> FromPicture(
    const std::vector<std::string>& rows, int at) {
  std::vector<uint32_t> white, black;
  for (const auto& row : rows) {
    uint32_t w = 0, k = 0;
    for (std::size_t c = 0; c < row.size(); ++c) {
      // The picture must end within the 32 columns, or the shift count goes negative; the widest
      // use here is 4 + 16.
      const uint32_t bit = 1u << (31 - at - static_cast<int>(c));
      if (row[c] == '#') w |= bit;
      if (row[c] == 'x') k |= bit;
    }
    white.push_back(w);
    black.push_back(k);
  }
  return {white, black};
}

const std::vector<std::string> kUpArrow = {
    "...x#...", "..x###..", ".x#####.", "x#.x#.##", "...x#...",
    "...x#...", "..x###..", ".x#..##.", "x#....##",
};

std::vector<std::string> MenuPicture() {
  std::vector<std::string> rows;
  for (uint32_t bits : Expand("0200, 0300, 0383, 03CE, 03FC, 03F8, 03F0, 03E0, 03C0, 0380, "
                              "0300, 0200")) {
    std::string row(16, '.');
    for (int c = 0; c < 16; ++c)
      if ((bits >> (15 - c)) & 1) row[c] = '#';
    row[4] = row[5] = 'x';
    rows.push_back(row);
  }
  return rows;
}

// Clears to the paper first, because a screen of colour 0 would read as 'B' in Around.
struct PointerScreen : Screen {
  PointerScreen() { GrClear(d, kPaper); }
};

TEST(GrShowPointer, ShowsTheHandOverThePiano) {
  PointerScreen s;
  GrShowPointer(s.d, 310, 320, kPointer);
  EXPECT_EQ(Around(s, 310, 320), Expected(310, 320, 304, 320, HandA(false), HandB(false)));
  EXPECT_FALSE(s.d.pointer.hidden);
  EXPECT_EQ(s.d.pointer.shape, PointerShape::Hand);
}

TEST(GrShowPointer, MovesInStepsOfFourPixels) {
  PointerScreen s;
  GrShowPointer(s.d, 310, 320, kPointer);
  const auto shown = s.video().planes;
  const uint64_t clock = s.m.Now();
  GrShowPointer(s.d, 311, 320, kPointer);
  GrShowPointer(s.d, 313, 320, kPointer);
  EXPECT_TRUE(s.video().planes == shown) << "the same 4-pixel place: nothing changes";
  EXPECT_EQ(s.m.Now(), clock) << "and no retrace is waited for";

  // (314 - 6) / 4 is 77, an odd place: the frame stays at pixel 304 and the shifted copy moves the
  // hand. At 318 the quotient is 78, so the plain copy appears in the frame at 312.
  GrShowPointer(s.d, 314, 320, kPointer);
  EXPECT_EQ(Around(s, 310, 320), Expected(310, 320, 304, 320, HandA(true), HandB(true)))
      << "the second copy, 4 pixels on";
  GrShowPointer(s.d, 318, 320, kPointer);
  EXPECT_EQ(Around(s, 318, 320), Expected(318, 320, 312, 320, HandA(false), HandB(false)));
  GrShowPointer(s.d, 318, 321, kPointer);
  EXPECT_EQ(Around(s, 318, 321), Expected(318, 321, 312, 321, HandA(false), HandB(false)))
      << "one row down";
}

TEST(GrShowPointer, ChangesThePictureWithTheHeightBand) {
  const auto [arrow_white, arrow_black] = FromPicture(kUpArrow, 4);
  const auto [arrow_white_odd, arrow_black_odd] = FromPicture(kUpArrow, 8);
  const auto [menu_white, menu_black] = FromPicture(MenuPicture(), 0);
  const auto [menu_white_odd, menu_black_odd] = FromPicture(MenuPicture(), 4);
  // The cases sit on the band edges: the arrow up to y = 288, the hand from 289 to 324, the menu
  // shape from 325. The menu picture starts 12 rows above the position, so at 325 its rows are 313
  // to 324.
  const struct {
    int x, y;
    PointerShape shape;
    int frame, top;
    std::vector<uint32_t> white, black;
  } cases[] = {
      {310, 324, PointerShape::Hand, 304, 324, HandA(false), HandB(false)},
      {310, 325, PointerShape::Menu, 304, 313, menu_white, menu_black},
      {314, 340, PointerShape::Menu, 304, 328, menu_white_odd, menu_black_odd},
      {310, 289, PointerShape::Hand, 304, 289, HandA(false), HandB(false)},
      {310, 288, PointerShape::UpArrow, 304, 288, arrow_white, arrow_black},
      {315, 265, PointerShape::UpArrow, 304, 265, arrow_white_odd, arrow_black_odd},
  };
  for (const auto& c : cases) {
    PointerScreen s;
    // A hand is shown first, so the change of shape has to erase it too; at y = 325 a leftover
    // would lie inside the window as '?'.
    GrShowPointer(s.d, 310, 320, kPointer);
    GrShowPointer(s.d, c.x, c.y, kPointer);
    EXPECT_EQ(s.d.pointer.shape, c.shape) << c.x << "," << c.y;
    if (c.shape == PointerShape::Hand) {
      EXPECT_EQ(Around(s, c.x, c.y), Expected(c.x, c.y, c.frame, c.top, c.white, c.black));
    } else {
      // The arrow and menu shapes come out in 15 and 0, whatever pair was passed.
      EXPECT_EQ(Around(s, c.x, c.y, 15, 0), Expected(c.x, c.y, c.frame, c.top, c.white, c.black))
          << c.x << "," << c.y;
    }
  }
}

TEST(GrShowPointer, IgnoresPositionsLeftOfSixAndRightOf614) {
  for (int x : {-1, 0, 5, 615, 639}) {
    PointerScreen s;
    const auto before = s.video().planes;
    GrShowPointer(s.d, x, 300, {9, 1});
    EXPECT_TRUE(s.video().planes == before) << x;
    EXPECT_TRUE(s.d.pointer.hidden);
    EXPECT_EQ(s.d.pointer.colour_a, 9) << "the colours are taken all the same";
    EXPECT_EQ(s.d.pointer.colour_b, 1);
  }
  for (int x : {6, 614}) {
    PointerScreen s;
    GrShowPointer(s.d, x, 300, kPointer);
    // For 614 this gives 608, and 608 + 32 is exactly the right edge of the screen.
    const int frame = (x - 6) / 4 * 4;
    EXPECT_EQ(Around(s, x, 300), Expected(x, 300, frame, 300, HandA(false), HandB(false))) << x;
  }
}

TEST(GrShowPointer, AShownPointerAtAnIgnoredPlaceStays) {
  PointerScreen s;
  GrShowPointer(s.d, 310, 320, kPointer);
  const auto shown = s.video().planes;
  GrShowPointer(s.d, 620, 320, kPointer);
  EXPECT_TRUE(s.video().planes == shown);
  EXPECT_FALSE(s.d.pointer.hidden);
}

TEST(GrHidePointer, PutsBackWhatWasUnderIt) {
  PointerScreen s;
  std::mt19937 rng(5);
  for (auto& plane : s.video().planes)
    for (int i = 0; i < kPageBytes; ++i) plane[i] = static_cast<uint8_t>(rng());
  const auto before = s.video().planes;
  // These places bring up all three shapes and both outermost columns.
  for (auto [x, y] : {std::pair{310, 320}, {100, 270}, {600, 345}, {6, 289}, {614, 325}}) {
    GrShowPointer(s.d, x, y, kPointer);
    // Moves the clock on, so the check below does not pass merely because of where the show left
    // it.
    s.m.Elapse(100);
    GrHidePointer(s.d);
    EXPECT_EQ(s.m.Now() % platform::Machine::kClocksPerFrame, 0u) << "erased at a retrace";
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(std::memcmp(&s.video().planes[p][0], &before[p][0], kPageBytes), 0)
          << x << "," << y;
  }
  EXPECT_TRUE(s.d.pointer.hidden);
  const uint64_t clock = s.m.Now();
  GrHidePointer(s.d);
  EXPECT_EQ(s.m.Now(), clock) << "hiding a hidden pointer waits for nothing";
}

TEST(GrHidePointer, RestoresThePageThePointerWasDrawnOn) {
  PointerScreen s;
  GrShowPointer(s.d, 310, 320, kPointer);
  // The drawing page changes while the pointer is up, so the erase has to go by the page it was
  // drawn on. Pixel 309 is the first of the hand's top row.
  GrSetPage(s.d, 1, kDrawPage);
  GrClear(s.d, 5);
  GrHidePointer(s.d);
  EXPECT_EQ(s.Pixel(309, 320, 0), kPaper);
  EXPECT_EQ(s.Pixel(309, 320, kPage1), 5);
}

TEST(GrMarkKey, TakesTheShownPointerAwayAndPutsItBack) {
  PointerScreen s;
  GrShowPointer(s.d, 250, 300, kPointer);
  // Painting under a shown pointer would leave the old background saved, and the next hide would
  // put paper back over part of the key.
  GrMarkKey(s.d, 25, {7, 9});
  EXPECT_FALSE(s.d.pointer.hidden);
  // The hand is on top of the freshly painted key ...
  EXPECT_EQ(s.Pixel(249, 300), 12);
  // ... and under it the key is painted whole.
  GrHidePointer(s.d);
  for (int y = 289; y <= 321; ++y)
    for (int x = 240; x <= 250; ++x) ASSERT_EQ(s.Pixel(x, y), 9) << x << "," << y;

  PointerScreen hidden;
  GrMarkKey(hidden.d, 25, {7, 9});
  EXPECT_TRUE(hidden.d.pointer.hidden) << "a hidden pointer stays hidden";
}

// ---------------------------------------------------------------- mouse driver

void MouseVector(void*) {}

struct Event {
  uint8_t buttons;
  int x, y;
};

// The context handed to GrMouseInstall comes back here and must be a vector of Event that outlives
// the handler.
void Record(void* context, uint8_t buttons, int x, int y) {
  static_cast<std::vector<Event>*>(context)->push_back({buttons, x, y});
}

TEST(GrMouseInstall, FindsNoMouseWithoutADriver) {
  platform::Machine m;
  Driver d(m);
  std::vector<Event> events;
  EXPECT_EQ(GrMouseInstall(d, &Record, &events), 0) << "vector 33h is zero";
  EXPECT_FALSE(d.mouse_installed);

  // A vector that is not zero passes the first check. The answer then depends on the reset, and
  // the machine's mouse is not marked installed here.
  m.SetVector(platform::vec::kMouse, {&MouseVector, nullptr});
  EXPECT_EQ(GrMouseInstall(d, &Record, &events), 0) << "the reset reports no mouse";
  EXPECT_FALSE(d.mouse_installed);
  EXPECT_EQ(m.mouse().handler, nullptr);

  m.mouse().max_x = 123;
  GrMouseRemove(d);
  EXPECT_EQ(m.mouse().max_x, 123) << "nothing to remove";
}

TEST(GrMouseInstall, SetsTheHandlerRangesPositionAndMickeys) {
  platform::Machine m;
  Driver d(m);
  std::vector<Event> events;
  m.SetVector(platform::vec::kMouse, {&MouseVector, nullptr});
  m.mouse().installed = true;
  EXPECT_EQ(GrMouseInstall(d, &Record, &events), 0xFFFF);
  // A reference, so the checks after GrMouseRemove see the live state.
  const platform::MouseDriver& mouse = m.mouse();
  EXPECT_TRUE(d.mouse_installed);
  EXPECT_EQ(mouse.event_mask, 0x1F);
  // The ranges stay within the 6 to 614 that GrShowPointer accepts, so a position from the driver
  // is not ignored for its x.
  EXPECT_EQ(mouse.min_x, 10);
  EXPECT_EQ(mouse.max_x, 610);
  EXPECT_EQ(mouse.min_y, 265);
  EXPECT_EQ(mouse.max_y, 345);
  EXPECT_EQ(mouse.x, 310);
  EXPECT_EQ(mouse.y, 320);
  EXPECT_EQ(mouse.mickeys_x, 30);
  EXPECT_EQ(mouse.mickeys_y, 16);

  // This first poll reports no event: the two expected below come from the move, held to 610 and
  // 265, and from the button.
  m.Poll();                   // the host's pointer is put where the driver's is
  m.MouseHostMove(700, 100);  // kept in range by the mouse driver
  m.Poll();
  m.MouseHostButtons(1);
  m.Poll();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].x, 610);
  EXPECT_EQ(events[0].y, 265);
  EXPECT_EQ(events[0].buttons, 0);
  EXPECT_EQ(events[1].buttons, 1);

  GrMouseRemove(d);
  EXPECT_EQ(mouse.handler, nullptr);
  EXPECT_EQ(mouse.event_mask, 0);
  m.MouseHostButtons(0);
  m.Poll();
  EXPECT_EQ(events.size(), 2u) << "no events after the reset";
  m.mouse().max_x = 123;
  GrMouseRemove(d);
  EXPECT_EQ(mouse.max_x, 639) << "a second remove resets again";
}

}  // namespace
}  // namespace graphics
