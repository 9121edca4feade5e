// Clearing, colours, lines, frames, bars, moves and copies, saved
// rectangles, text, and the two functions that serve the printer.
#include <cstdlib>
#include <cstring>

#include "font_data.h"
#include "graphics.h"
#include "planes.h"

namespace graphics {

using detail::At;
using detail::PutColour;

namespace {

// At counts bytes while x counts pixels: x >> 3 picks the byte and x & 7 the bit from the left, so
// x = 10 gives byte 1 and mask 20h.
void SetPixel(Driver& d, int x, int y) {
  PutColour(d, At(d, y, x >> 3), static_cast<uint8_t>(0x80 >> (x & 7)), d.colour);
}

// A frame's horizontal side, split into a head byte, whole bytes and a tail.
void HorizontalLine(Driver& d, int x1, int x2, int y) {
  const int count = x2 - x1 + 1;
  if (count <= 0) return;
  const int b = x1 & 7;
  uint16_t at = At(d, y, x1 >> 3);
  // A run that ends inside its first byte is cut at both ends: x 3 to 5 gives b = 3 and count = 3,
  // so 1Fh & ~03h = 1Ch. A run that exactly fills the byte goes on below, with rest at 0.
  if (8 - b > count) {
    PutColour(d, at, static_cast<uint8_t>((0xFF >> b) & ~(0xFF >> (b + count))), d.colour);
    return;
  }
  PutColour(d, at++, static_cast<uint8_t>(0xFF >> b), d.colour);
  // For x 5 to 20 the head mask 07h takes 3 of the 16 pixels, leaving 13: one whole byte, then the
  // tail mask F8h for pixels 16 to 20.
  const int rest = count - (8 - b);
  for (int i = 0; i < rest / 8; ++i) PutColour(d, at++, 0xFF, d.colour);
  if (rest % 8) PutColour(d, at, static_cast<uint8_t>(~(0xFF >> (rest % 8))), d.colour);
}

void VerticalLine(Driver& d, int x, int y1, int y2) {
  for (int y = y1; y <= y2; ++y) SetPixel(d, x, y);
}

// All four planes; forwards or backwards so that an overlapping band
// arrives whole.
void MoveBytes(Driver& d, uint16_t from, uint16_t to, int count, bool forwards) {
  auto& planes = d.machine.video().planes;
  for (int i = 0; i < count; ++i) {
    const int k = forwards ? i : count - 1 - i;
    const auto s = static_cast<uint16_t>(from + k), t = static_cast<uint16_t>(to + k);
    for (auto& plane : planes) plane[t] = plane[s];
  }
}

// The result points either into the table or at rom_shape, so the caller's buffer must live as
// long as the shape is read. The table packs two code ranges together: E0h is entry 48 and starts
// at byte 384.
const uint8_t* Shape(const Driver& d, uint8_t c, uint8_t (&rom_shape)[8]) {
  if (c >= 0x80 && c <= 0xAF) return &font_data::kCyrillicShapes[(c - 0x80) * 8];
  if (c >= 0xE0 && c <= 0xEF) return &font_data::kCyrillicShapes[(48 + c - 0xE0) * 8];
  // The ROM font is read within its segment, as the adapter's window wraps.
  for (int r = 0; r < 8; ++r) rom_shape[r] = d.rom[static_cast<uint16_t>(d.rom_font + c * 8 + r)];
  return rom_shape;
}

void PutWord(uint8_t* at, int value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// The cast to int16_t restores the sign: -1 is stored as FFh FFh and comes back as -1, not 65535.
int GetWord(const uint8_t* at) {
  return static_cast<int16_t>(at[0] | at[1] << 8);
}

}  // namespace

void GrClear(Driver& d, int colour) {
  // Always replace, whatever raster operation is chosen.
  auto& planes = d.machine.video().planes;
  // Each plane holds one bit of the colour: 5 fills planes 0 and 2 with FFh and planes 1 and 3
  // with 00h.
  for (int p = 0; p < 4; ++p)
    std::memset(&planes[p][d.draw_base], (colour >> p) & 1 ? 0xFF : 0x00, kPageBytes);
  detail::Touch(d);
}

void GrSetColour(Driver& d, int colour) {
  d.colour = static_cast<uint8_t>(colour & 0x0F);
}

void GrSetFillColour(Driver& d, int colour) {
  d.fill_colour = static_cast<uint8_t>(colour & 0x0F);
}

void GrSetRasterOp(Driver& d, int op) {
  d.raster_op = static_cast<uint8_t>(op & 3);
}

void GrLine(Driver& d, int x1, int y1, int x2, int y2) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  const bool x_major = dx >= dy;
  const int major = x_major ? dx : dy, minor = x_major ? dy : dx;
  // The sign of error tells whether the minor axis steps too. For dx = 5, dy = 2 it runs -1, 3,
  // -3, 1, -5, -1, so y moves after the second and fourth pixels.
  int error = 2 * minor - major;
  int x = x1, y = y1;
  for (int i = 0; i <= major; ++i) {
    SetPixel(d, x, y);
    if (error < 0) {
      error += 2 * minor;
      (x_major ? x : y) += x_major ? sx : sy;
    } else {
      error += 2 * minor - 2 * major;
      x += sx;
      y += sy;
    }
  }
  SetPixel(d, x2, y2);
  detail::Touch(d);
}

void GrPolyline(Driver& d, std::span<const Point> points) {
  // Starting at 1 makes an empty or one-point span draw nothing.
  for (std::size_t i = 1; i < points.size(); ++i)
    GrLine(d, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
}

// left and right are byte columns, both included, so the narrowest bar is eight pixels wide. The
// raster operation applies, unlike in GrClear.
void GrFillBar(Driver& d, int left, int top, int right, int bottom) {
  for (int y = top; y <= bottom; ++y)
    for (int c = left; c <= right; ++c) PutColour(d, At(d, y, c), 0xFF, d.fill_colour);
  detail::Touch(d);
}

void GrFrame(Driver& d, int x1, int y1, int x2, int y2) {
  HorizontalLine(d, x1, x2, y1);
  HorizontalLine(d, x1, x2, y2);
  VerticalLine(d, x1, y1, y2);
  VerticalLine(d, x2, y1, y2);
  detail::Touch(d);
}

void GrMoveRows(Driver& d, int source, int count, int destination) {
  if (count <= 0) return;
  // Moving up (row 10 to 8) copies from the start and moving down (8 to 10) from the end, so no
  // source byte is overwritten before it is read.
  MoveBytes(d, At(d, source, 0), At(d, destination, 0), count * kBytesPerRow, source > destination);
  detail::Touch(d);
}

void GrCopySlot(Driver& d, int sc, int sr, int dc, int dr, int rows) {
  constexpr int kSlotBytes = 4;
  for (int r = 0; r < rows; ++r)
    MoveBytes(d, At(d, sr + r, sc), At(d, dr + r, dc), kSlotBytes, true);
  detail::Touch(d);
}

void GrText(Driver& d, int column, int row, const model::ColourPair& colours,
            const model::Text& text) {
  GrText(d, column, row, colours, reinterpret_cast<const uint8_t*>(text.chars.data()), text.length);
}

void GrText(Driver& d, int column, int row, const model::ColourPair& colours, const uint8_t* chars,
            std::size_t length) {
  const auto paper = static_cast<uint8_t>(colours.background & 0x0F);
  const auto ink = static_cast<uint8_t>(colours.foreground & 0x0F);
  // The paper colour stays behind as the fill colour, even for empty text, because it is set
  // before the length test.
  d.fill_colour = paper;
  if (length == 0) return;
  for (std::size_t i = 0; i < length; ++i) {
    uint8_t rom_shape[8];
    const uint8_t* shape = Shape(d, chars[i], rom_shape);
    for (int r = 0; r < d.char_height; ++r) {
      const uint16_t at = At(d, row + r, column + static_cast<int>(i));
      // Ink goes to the shape's set bits and paper to the rest, so under replace the whole cell is
      // rewritten and old text needs no clearing. Shape supplies eight rows, so char_height must
      // not exceed 8.
      PutColour(d, at, shape[r], ink);
      PutColour(d, at, static_cast<uint8_t>(~shape[r]), paper);
    }
  }
  detail::Touch(d);
}

void GrReadBand(Driver& d, int row, uint8_t* buffer) {
  const auto& planes = d.machine.video().planes;
  std::memset(buffer, 0, kBandBytes);
  for (int j = 0; j < kBytesPerRow; ++j) {
    for (int r = 0; r < 8; ++r) {
      const uint16_t at = At(d, row + r, j);
      const auto lit =
          static_cast<uint8_t>(planes[0][at] | planes[1][at] | planes[2][at] | planes[3][at]);
      // The band is turned on its side: each output byte is one pixel column with the top row in
      // bit 7. A lit pixel at x = 10, two rows down, has j = 1 and p = 2 and sets 20h in
      // buffer[10].
      for (int p = 0; p < 8; ++p)
        if (lit & (0x80 >> p)) buffer[8 * j + p] |= static_cast<uint8_t>(0x80 >> r);
    }
  }
}

uint16_t GrPrinterWrite(Driver& d, const uint8_t* bytes, std::size_t count) {
  return d.machine.PrinterWrite(bytes, count);
}

void GrSaveRect(Driver& d, int left, int top, int right, int bottom, uint8_t* buffer) {
  PutWord(buffer, left);
  PutWord(buffer + 2, top);
  PutWord(buffer + 4, right);
  PutWord(buffer + 6, bottom);
  const auto& planes = d.machine.video().planes;
  uint8_t* out = buffer + 8;
  // Plane 3 first, then rows, then columns: GrRestoreRect reads the bytes back in this same order.
  for (int p = 3; p >= 0; --p)
    for (int y = top; y <= bottom; ++y)
      for (int c = left; c <= right; ++c) *out++ = planes[p][At(d, y, c)];
}

void GrRestoreRect(Driver& d, const uint8_t* buffer) {
  const int left = GetWord(buffer), top = GetWord(buffer + 2);
  const int right = GetWord(buffer + 4), bottom = GetWord(buffer + 6);
  auto& planes = d.machine.video().planes;
  const uint8_t* in = buffer + 8;
  for (int p = 3; p >= 0; --p)
    for (int y = top; y <= bottom; ++y)
      for (int c = left; c <= right; ++c) {
        uint8_t& b = planes[p][At(d, y, c)];
        // Saved bytes pass through the raster operation, so an exact restore needs replace to be
        // chosen.
        b = detail::Alu(d.raster_op, b, *in++);
      }
  detail::Touch(d);
}

uint16_t GrSaveSize(const Driver&, int left, int top, int right, int bottom) {
  // In units of 16 bytes this holds four planes plus the 8-byte header: 3 columns by 5 rows need
  // 68 bytes, and 15 / 4 + 2 = 5 units give 80.
  return static_cast<uint16_t>((right - left + 1) * (bottom - top + 1) / 4 + 2);
}

}  // namespace graphics
