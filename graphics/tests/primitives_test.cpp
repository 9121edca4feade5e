/*
 * Checks the drawing, moving, reading and saving calls against a simulated video memory of four
 * planes. A test sets colours, page or raster operation on the Driver, makes its calls, and
 * compares the outcome with a Canvas picture, with single pixels, or with a copy of the planes
 * changed by memmove. GrFillBar and GrFrame use separate colours, set by GrSetFillColour and
 * GrSetColour. GrFillBar, GrText, GrCopySlot and GrSaveRect count x in byte columns of 8 pixels,
 * while GrLine and GrFrame count pixels, so expected values convert between the two.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "graphics.h"
#include "screen.h"

namespace graphics {
namespace {

using testing::Canvas;
using testing::Screen;

// Fills the whole of every plane, off-screen part included, so a byte written in the wrong place
// shows up. The fixed seed makes a failure repeatable.
void Scramble(platform::VideoMemory& video, uint32_t seed) {
  std::mt19937 rng(seed);
  for (auto& plane : video.planes)
    for (auto& b : plane) b = static_cast<uint8_t>(rng());
}

TEST(GrClear, FillsTheDrawingPageInReplaceWhateverTheRasterOp) {
  Screen s;
  Scramble(s.video(), 1);
  const auto before = s.video().planes;
  // Over scrambled memory an exclusive-or fill would give differing colours, so finding 11 at
  // every sampled point shows that the clear replaced.
  GrSetRasterOp(s.d, kXor);
  GrClear(s.d, 0x1B);  // only the low four bits count: 11
  for (int y : {0, 175, 349})
    for (int x : {0, 321, 639}) EXPECT_EQ(s.Pixel(x, y), 11) << x << "," << y;
  for (int p = 0; p < 4; ++p)
    EXPECT_EQ(
        std::memcmp(&s.video().planes[p][kPageBytes], &before[p][kPageBytes], 65536 - kPageBytes),
        0)
        << "off-screen area and page 1 untouched";
  EXPECT_EQ(s.d.raster_op, kXor) << "the chosen operation is back for later writes";
}

TEST(GrSetRasterOp, CombinesColourWritesAndRestoredRectangles) {
  // Colour 6 (0110) meets background 10 (1010): replace gives 6, and gives 2, or gives 14,
  // exclusive or gives 12. The last case shows that an added 4 is ignored.
  const struct {
    int op;
    int expect;
  } cases[] = {
      {kReplace, 0b0110}, {kAnd, 0b0010}, {kOr, 0b1110}, {kXor, 0b1100}, {4 + kAnd, 0b0010}};
  for (const auto& c : cases) {
    Screen s;
    GrClear(s.d, 0b1010);
    GrSetRasterOp(s.d, c.op);
    GrSetFillColour(s.d, 0b0110);
    // Byte column 1 is pixels 8 to 15, hence the check at x = 8.
    GrFillBar(s.d, 1, 1, 1, 1);
    EXPECT_EQ(s.Pixel(8, 1), c.expect) << "bar, op " << c.op;
    GrSetColour(s.d, 0b0110);
    // Top and bottom fall on the same row here. With kXor a second write of 6 would turn 12 back
    // into 10, so the corner pixel must be written an odd number of times.
    GrFrame(s.d, 40, 20, 41, 20);
    EXPECT_EQ(s.Pixel(40, 20), c.expect) << "frame, op " << c.op;
    EXPECT_EQ(s.Pixel(42, 20), 0b1010) << "outside the frame, op " << c.op;

    // A rectangle saved in colour 6 put back over colour 10.
    GrSetRasterOp(s.d, kReplace);
    GrFillBar(s.d, 5, 5, 6, 6);
    std::vector<uint8_t> buffer(16 * GrSaveSize(s.d, 5, 5, 6, 6));
    GrSaveRect(s.d, 5, 5, 6, 6, buffer.data());
    GrClear(s.d, 0b1010);
    GrSetRasterOp(s.d, c.op);
    GrRestoreRect(s.d, buffer.data());
    EXPECT_EQ(s.Pixel(45, 6), c.expect) << "restore, op " << c.op;
  }
}

TEST(GrSetColour, KeepsOnlyTheLowFourBits) {
  Screen s;
  GrSetColour(s.d, 0x1F3);
  GrSetFillColour(s.d, 0xFFFE);
  EXPECT_EQ(s.d.colour, 3);
  EXPECT_EQ(s.d.fill_colour, 14);
}

TEST(GrLine, StepsAsTheBresenhamOfTheDriver) {
  // The first two cases run the same line both ways and must cover the same pixels. The order
  // within a list is not checked, since Canvas only marks places. Equal end points draw one pixel.
  const struct {
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> pixels;
  } cases[] = {
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {2, 0, 0, 2, {{2, 0}, {1, 1}, {0, 2}}},
      {1, 0, 2, 5, {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}}},
      {3, 4, 3, 4, {{3, 4}}},
      {0, 3, 6, 3, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
  };
  for (const auto& c : cases) {
    Screen s;
    GrSetColour(s.d, 13);
    // The offset leaves a margin of two pixels for strays and starts in the middle of a byte, so
    // lines reaching x = 104 cross into the next one.
    GrLine(s.d, c.x1 + 100, c.y1 + 100, c.x2 + 100, c.y2 + 100);
    Canvas expect(98, 98, 12, 10);
    for (auto [x, y] : c.pixels) expect.Mark(x + 100, y + 100);
    EXPECT_EQ(s.Where(13, 98, 98, 12, 10), expect.str())
        << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    EXPECT_EQ(s.NotBackground(0, 98, 98, 12, 10), expect.str()) << "nothing else drawn";
  }
}

TEST(GrPolyline, JoinsThePointsInTurn) {
  Screen s;
  GrSetColour(s.d, 2);
  const std::array<Point, 1> one = {{{10, 10}}};
  GrPolyline(s.d, one);
  GrPolyline(s.d, {});
  EXPECT_EQ(s.Pixel(10, 10), 0) << "fewer than two points draw nothing";

  // The corner (14, 10) ends one line and starts the next.
  const std::array<Point, 3> three = {{{10, 10}, {14, 10}, {14, 13}}};
  GrPolyline(s.d, three);
  Canvas expect(8, 8, 10, 8);
  expect.Span(10, 14, 10);
  for (int y = 10; y <= 13; ++y) expect.Mark(14, y);
  EXPECT_EQ(s.NotBackground(0, 8, 8, 10, 8), expect.str());
}

TEST(GrFillBar, FillsWholeBytesOfTheColumns) {
  Screen s;
  GrClear(s.d, 1);
  GrSetFillColour(s.d, 12);
  GrFillBar(s.d, 2, 5, 3, 7);
  Canvas expect(8, 3, 40, 7);
  // Columns 2 to 3, both included, are pixels 2 * 8 = 16 to 3 * 8 + 7 = 31.
  for (int y = 5; y <= 7; ++y) expect.Span(16, 31, y);
  EXPECT_EQ(s.Where(12, 8, 3, 40, 7), expect.str());
}

TEST(GrFrame, DrawsTheScoreFrame) {
  Screen s;
  GrSetColour(s.d, 15);
  GrFrame(s.d, 0, 10, 639, 254);
  for (int x = 0; x < 640; ++x) {
    ASSERT_EQ(s.Pixel(x, 10), 15) << x;
    ASSERT_EQ(s.Pixel(x, 254), 15) << x;
    ASSERT_EQ(s.Pixel(x, 9), 0) << x;
    ASSERT_EQ(s.Pixel(x, 255), 0) << x;
  }
  for (int y = 10; y <= 254; ++y) {
    ASSERT_EQ(s.Pixel(0, y), 15) << y;
    ASSERT_EQ(s.Pixel(639, y), 15) << y;
    // The two side columns and the top and bottom rows are left out; all that lies inside must
    // still be 0.
    if (y > 10 && y < 254) {
      for (int x = 1; x < 639; ++x) ASSERT_EQ(s.Pixel(x, y), 0) << x << "," << y;
    }
  }
}

TEST(GrFrame, SplitsEachSideIntoHeadWholeBytesAndTail) {
  // 3 to 20 has a head of 3 to 7, one whole byte 8 to 15 and a tail of 16 to 20. 3 to 6 stays
  // inside one byte, 7 to 8 has no whole byte between its ends, and 8 to 23 is whole bytes alone.
  const struct {
    int x1, x2;
  } cases[] = {{3, 6}, {3, 7}, {3, 20}, {0, 7}, {0, 8}, {8, 23}, {5, 5}, {7, 8}, {1, 30}};
  for (const auto& c : cases) {
    Screen s;
    GrSetColour(s.d, 6);
    GrFrame(s.d, c.x1, 2, c.x2, 5);
    Canvas expect(0, 0, 40, 8);
    expect.Span(c.x1, c.x2, 2);
    expect.Span(c.x1, c.x2, 5);
    for (int y = 2; y <= 5; ++y) {
      expect.Mark(c.x1, y);
      expect.Mark(c.x2, y);
    }
    EXPECT_EQ(s.NotBackground(0, 0, 0, 40, 8), expect.str()) << c.x1 << ".." << c.x2;
  }
}

TEST(GrMoveRows, MovesOverlappingBandsIntactBothWays) {
  // Moving rows 11 to 170 down to 91 overlaps in rows 91 to 170: copied from the top, row 91 would
  // be overwritten before it was read. Moving up needs the opposite order.
  const struct {
    int source, count, destination;
  } cases[] = {{91, 160, 11}, {11, 160, 91}, {0, 350, 0}, {100, 1, 101}, {300, 50, 0}};
  for (const auto& c : cases) {
    Screen s;
    Scramble(s.video(), 7);
    auto expect = s.video().planes;
    // memmove copes with overlap, so it serves as the model; a row is 80 bytes in each plane.
    for (auto& plane : expect)
      std::memmove(&plane[c.destination * 80], &plane[c.source * 80], c.count * 80);
    GrMoveRows(s.d, c.source, c.count, c.destination);
    for (int p = 0; p < 4; ++p)
      EXPECT_TRUE(s.video().planes[p] == expect[p])
          << "plane " << p << ", " << c.source << " to " << c.destination;
  }
}

TEST(GrMoveRows, MovesWithinTheDrawingPage) {
  Screen s;
  // Both the bar and the move must follow the drawing page, so page 0 stays empty at the target
  // row.
  GrSetPage(s.d, 1, kDrawPage);
  GrSetFillColour(s.d, 5);
  GrFillBar(s.d, 0, 20, 79, 20);
  GrMoveRows(s.d, 20, 1, 30);
  EXPECT_EQ(s.Pixel(100, 30, kPage1), 5);
  EXPECT_EQ(s.Pixel(100, 30, 0), 0);
}

TEST(GrCopySlot, CopiesAThirtyTwoPixelBlockOfAllPlanes) {
  Screen s;
  Scramble(s.video(), 3);
  auto expect = s.video().planes;
  for (int r = 0; r < 80; ++r)
    for (auto& plane : expect)
      std::memmove(&plane[(91 + r) * 80 + 6], &plane[(11 + r) * 80 + 74], 4);
  GrCopySlot(s.d, 74, 11, 6, 91, 80);
  for (int p = 0; p < 4; ++p) EXPECT_TRUE(s.video().planes[p] == expect[p]) << p;
}

TEST(GrText, PaintsWholeCellsInPaperAndInk) {
  Screen s;
  GrClear(s.d, 3);
  // The first of the pair is the paper and the second the ink. The paper is also left behind as
  // the fill colour, as the last check shows.
  const model::ColourPair colours{1, 14};
  GrText(s.d, 10, 40, colours, model::RawText("A"));
  Canvas ink(80, 40, 8, 8);
  // The ROM's A, found by the scan.
  ink.Stamp({0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}, 8, 80, 40);
  EXPECT_EQ(s.Where(14, 80, 40, 8, 8), ink.str());
  // Background 3 is neither paper nor ink, so the whole 8 by 8 cell has to stand out, with a
  // margin around it to catch strays.
  EXPECT_EQ(s.NotBackground(3, 72, 38, 24, 12), [] {
    Canvas cell(72, 38, 24, 12);
    for (int y = 40; y < 48; ++y) cell.Span(80, 87, y);
    return cell.str();
  }()) << "the cell and nothing else";
  EXPECT_EQ(s.d.fill_colour, 1);
}

TEST(GrText, AnEmptyStringOnlySetsTheFillColour) {
  Screen s;
  GrClear(s.d, 2);
  const auto before = s.video().planes;
  const uint64_t generation = s.video().generation;
  GrText(s.d, 10, 40, {9, 4}, model::Text{});
  EXPECT_TRUE(s.video().planes == before);
  EXPECT_EQ(s.video().generation, generation);
  // The paper colour is taken even with nothing to draw, so a caller filling a bar afterwards must
  // set its own colour.
  EXPECT_EQ(s.d.fill_colour, 9);
}

TEST(GrText, RunsToTheLastColumn) {
  Screen s;
  // Five cells from column 75 end at column 79, pixels 600 to 639. One byte more would be the
  // start of row 101.
  GrText(s.d, 75, 100, {7, 0}, model::RawText("     "));
  for (int x = 0; x < 640; ++x) EXPECT_EQ(s.Pixel(x, 100), x >= 600 ? 7 : 0) << x;
  EXPECT_EQ(s.Pixel(0, 101), 0) << "no wrap into the next row";
}

TEST(GrReadBand, GivesPrinterColumnsWithTheTopRowInBitSeven) {
  Screen s;
  GrSetFillColour(s.d, 15);
  GrFillBar(s.d, 0, 100, 79, 100);
  std::array<uint8_t, kBandBytes> band{};
  GrReadBand(s.d, 100, band.data());
  for (int i = 0; i < kBandBytes; ++i) ASSERT_EQ(band[i], 0x80) << i;

  // Any colour but 0 prints, whichever plane carries it.
  Screen t;
  // Colours 1, 2, 4 and 8 each use a single plane. Column 9 has dots in rows 0 and 7, which makes
  // 0x80 | 0x01 = 0x81.
  const struct {
    int x, row, colour;
  } dots[] = {{0, 0, 1}, {1, 1, 2},    {2, 2, 4}, {3, 3, 8},
              {4, 7, 9}, {639, 6, 15}, {9, 0, 7}, {9, 7, 7}};
  for (const auto& dot : dots) {
    GrSetColour(t.d, dot.colour);
    GrLine(t.d, dot.x, 200 + dot.row, dot.x, 200 + dot.row);
  }
  GrSetColour(t.d, 15);
  // The band is the eight rows 200 to 207, so neither of these full lines may add a bit.
  GrLine(t.d, 0, 199, 639, 199);  // just above the band
  GrLine(t.d, 0, 208, 639, 208);  // just below
  GrReadBand(t.d, 200, band.data());
  std::array<uint8_t, kBandBytes> expect{};
  for (const auto& dot : dots) expect[dot.x] |= static_cast<uint8_t>(0x80 >> dot.row);
  EXPECT_TRUE(band == expect);
  EXPECT_EQ(band[9], 0x81);
}

TEST(GrReadBand, ReadsTheDrawingPage) {
  Screen s;
  GrSetPage(s.d, 1, kDrawPage);
  GrSetColour(s.d, 3);
  GrLine(s.d, 5, 50, 5, 50);
  std::array<uint8_t, kBandBytes> band{};
  GrReadBand(s.d, 50, band.data());
  EXPECT_EQ(band[5], 0x80);
}

// Keeps the bytes it is sent and gives the same answer to every write, so a test can check both
// what arrived and what GrPrinterWrite returns.
class ScriptedPrinter : public platform::Printer {
 public:
  explicit ScriptedPrinter(uint16_t answer) : answer_(answer) {}
  uint16_t Write(const uint8_t* bytes, std::size_t count) override {
    received.insert(received.end(), bytes, bytes + count);
    return answer_;
  }
  std::vector<uint8_t> received;

 private:
  uint16_t answer_;
};

TEST(GrPrinterWrite, ReturnsZeroOrTheDosErrorCode) {
  Screen s;
  const uint8_t bytes[] = {0x1B, '*', 6, 0x80, 0x02};
  EXPECT_EQ(GrPrinterWrite(s.d, bytes, sizeof bytes), platform::doserr::kWriteFault)
      << "no printer attached";
  for (uint16_t answer : {uint16_t{0}, uint16_t{28}, uint16_t{29}}) {
    ScriptedPrinter printer(answer);
    s.m.set_printer(&printer);
    EXPECT_EQ(GrPrinterWrite(s.d, bytes, sizeof bytes), answer);
    EXPECT_EQ(printer.received, std::vector<uint8_t>(bytes, bytes + sizeof bytes));
    // The printer lives only for this turn of the loop, so the machine must let go of the pointer
    // before it is destroyed.
    s.m.set_printer(nullptr);
  }
}

TEST(GrSaveRect, LaysOutHeaderThenPlanesThreeToZero) {
  Screen s;
  // Each plane its own pattern, so the order shows.
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < kPageBytes; ++i)
      s.video().planes[p][i] = static_cast<uint8_t>(p * 64 + i % 61);
  const int left = 3, top = 140, right = 5, bottom = 141;
  // 3 by 2 bytes give 6 div 4 + 2 = 3 paragraphs, or 48 bytes. The layout uses 32, which leaves
  // room for the 0xEE check at its end.
  std::vector<uint8_t> buffer(16 * GrSaveSize(s.d, left, top, right, bottom), 0xEE);
  GrSaveRect(s.d, left, top, right, bottom, buffer.data());
  const std::vector<uint8_t> header(buffer.begin(), buffer.begin() + 8);
  // Left, top, right and bottom as 16-bit words, low byte first.
  EXPECT_EQ(header, (std::vector<uint8_t>{3, 0, 140, 0, 5, 0, 141, 0}));
  std::size_t i = 8;
  for (int p = 3; p >= 0; --p)
    for (int y = top; y <= bottom; ++y)
      for (int c = left; c <= right; ++c, ++i)
        ASSERT_EQ(buffer[i], s.video().planes[p][y * 80 + c]) << p << " " << y << " " << c;
  EXPECT_EQ(i, 8u + 4 * 3 * 2);
  EXPECT_EQ(buffer[i], 0xEE) << "nothing written past 8 + 4wh bytes";
}

TEST(GrRestoreRect, PutsTheRectangleBackWhereItWas) {
  Screen s;
  Scramble(s.video(), 11);
  const auto before = s.video().planes;
  std::vector<uint8_t> buffer(16 * GrSaveSize(s.d, 20, 145, 59, 174));
  GrSaveRect(s.d, 20, 145, 59, 174, buffer.data());
  GrSetFillColour(s.d, 1);
  GrFillBar(s.d, 20, 145, 59, 174);
  // The call is given no position: it has to take it from the header that GrSaveRect wrote.
  GrRestoreRect(s.d, buffer.data());
  for (int p = 0; p < 4; ++p) EXPECT_TRUE(s.video().planes[p] == before[p]) << p;
}

TEST(GrSaveSize, CoversTheBufferInParagraphs) {
  const struct {
    int left, top, right, bottom;
    int paragraphs;
  } cases[] = {
      {0, 0, 40, 30, 319},    // 41 x 31 div 4 + 2
      {0, 0, 0, 0, 2},        // 1 pixel byte
      {0, 0, 79, 349, 7002},  // the whole page
      {20, 145, 59, 174, 302},
  };
  platform::Machine m;
  Driver d(m);
  for (const auto& c : cases) {
    const int w = c.right - c.left + 1, h = c.bottom - c.top + 1;
    EXPECT_EQ(GrSaveSize(d, c.left, c.top, c.right, c.bottom), c.paragraphs);
    // The division drops at most 3 bytes of the area, 12 over four planes, while the 2 extra
    // paragraphs add 32. That covers the loss and the 8 bytes of header.
    EXPECT_GE(16 * c.paragraphs, 8 + 4 * w * h);
  }
}

}  // namespace
}  // namespace graphics
