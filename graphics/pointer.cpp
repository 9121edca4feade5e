// The mouse driver's set-up and the three pointer pictures.
#include "pointer.h"

#include <array>

#include "bitmaps.h"
#include "graphics.h"
#include "planes.h"

namespace graphics {

using detail::PutBits;
using detail::Rows;

namespace {

// ---------------------------------------------------------------- pictures

// Every row as its 32-pixel frame: the hand's first nine rows are 16
// pixels wide, the rest 24, and its detail mask 8.
constexpr std::array<uint32_t, 25> HandBody() {
  auto narrow = Rows<9>({{0x0700, 3}, {0x0780, 4}, {0x07C0}, {0x07DF}});
  auto wide = Rows<16>({{0x07FF80},
                        {0x07FFF0},
                        {0x1FFFFC},
                        {0x7FFFFE},
                        {0x7FFFFF, 2},
                        {0x3FFFFF, 2},
                        {0x1FFFFF},
                        {0x1FFFFE},
                        {0x0FFFFC},
                        {0x07FFF8},
                        {0x03FFF8},
                        {0x03FFF0},
                        {0x01FFF0, 2}});
  std::array<uint32_t, 25> rows{};
  // The top bit is the frame's left edge, so rows of both widths are moved up until they start
  // there: 0x0700 becomes 0x07000000, columns 5..7.
  for (int r = 0; r < 9; ++r) rows[r] = narrow[r] << 16;
  for (int r = 0; r < 16; ++r) rows[9 + r] = wide[r] << 8;
  return rows;
}

constexpr std::array<uint32_t, 25> HandDetails() {
  auto rows = Rows<25>({{0x00, 2},
                        {0x08, 3},
                        {0x18, 3},
                        {0x38, 3},
                        {0xE8},
                        {0x88, 3},
                        {0xC8, 2},
                        {0x60, 2},
                        {0x70},
                        {0x38},
                        {0x3C},
                        {0x1C},
                        {0x1E, 2}});
  for (auto& r : rows) r <<= 24;
  return rows;
}

// The copy for the odd 4-pixel place is not quite the same picture moved:
// two of its rows differ by a pixel at the right.
constexpr std::array<uint32_t, 25> Shifted(std::array<uint32_t, 25> rows, bool body) {
  // Nothing falls off the end, because the body stops at column 23 and the details at column 7.
  for (auto& r : rows) r >>= 4;
  if (body) {
    // These come after the shift because they are already in shifted form. Row 2 would have been
    // 0x00700000 and gains a pixel; row 10 would have been 0x007FFF00 and loses one.
    rows[2] = 0x00780000;   // frame columns 9..12
    rows[10] = 0x007FFE00;  // frame columns 9..22
  }
  return rows;
}

constexpr auto kHandBody = HandBody();
constexpr auto kHandDetails = HandDetails();
// Both pairs are indexed by PointerState::half.
constexpr std::array<std::array<uint32_t, 25>, 2> kHandBodies = {kHandBody,
                                                                 Shifted(kHandBody, true)};
constexpr std::array<std::array<uint32_t, 25>, 2> kHandDetailSets = {kHandDetails,
                                                                     Shifted(kHandDetails, false)};

constexpr std::array<uint8_t, 9> kArrowWhite = {0x18, 0x3C, 0x7E, 0xDB, 0x18,
                                                0x18, 0x3C, 0x66, 0xC3};
constexpr std::array<uint8_t, 9> kArrowBlack = {0x10, 0x20, 0x40, 0x90, 0x10,
                                                0x10, 0x20, 0x40, 0x80};
constexpr std::array<uint16_t, 12> kMenuWhite = {0x0200, 0x0300, 0x0383, 0x03CE, 0x03FC, 0x03F8,
                                                 0x03F0, 0x03E0, 0x03C0, 0x0380, 0x0300, 0x0200};
constexpr uint16_t kMenuBlack = 0x0C00;  // frame columns 4 and 5

constexpr uint8_t kWhite = 15, kBlack = 0;
// The hand shows from the first key row down to 324, the arrow above that and the menu pointer
// below.
constexpr int kHandTop = 289, kMenuBelow = 324;
// At x = 614 the frame's column is 76, and the hand's four bytes then end at 79, the last of the
// row.
constexpr int kMinX = 6, kMaxX = 614;

// The frame to save and restore. It must cover every byte Paint writes for the shape, or the
// pointer would leave traces behind.
struct Extent {
  int rows, bytes, rows_above;
};

Extent SaveExtent(PointerShape shape) {
  switch (shape) {
    case PointerShape::Hand: return {25, 4, 0};
    case PointerShape::UpArrow: return {9, 2, 0};
    // This picture stands above the pointer's row, so at the lowest mouse position, 345, it covers
    // rows 333..344 and stays on the page.
    case PointerShape::Menu: return {12, 3, 12};
  }
  return {0, 0, 0};
}

// Here `at` is the top left of the frame, with rows_above already taken off. The second colour
// goes on after the first, since the two overlap and the reverse order would cover the details.
void Paint(Driver& d, uint16_t at) {
  const PointerState& s = d.pointer;
  const int half = s.half;
  auto row = [&](int r) { return static_cast<uint16_t>(at + r * kBytesPerRow); };
  switch (s.shape) {
    case PointerShape::Hand:
      for (int r = 0; r < 25; ++r) {
        PutBits(d, row(r), kHandBodies[half][r], 4, s.colour_a);
        PutBits(d, row(r), kHandDetailSets[half][r], 4, s.colour_b);
      }
      break;
    case PointerShape::UpArrow:
      // One 8-pixel picture, moved by nibbles: frame columns 4..11 or 8..15.
      for (int r = 0; r < 9; ++r) {
        PutBits(d, row(r), static_cast<uint32_t>(kArrowWhite[r]) << (4 - 4 * half), 2, kWhite);
        PutBits(d, row(r), static_cast<uint32_t>(kArrowBlack[r]) << (4 - 4 * half), 2, kBlack);
      }
      break;
    case PointerShape::Menu:
      for (int r = 0; r < 12; ++r) {
        PutBits(d, row(r), static_cast<uint32_t>(kMenuWhite[r]) << (8 - 4 * half), 3, kWhite);
        PutBits(d, row(r), static_cast<uint32_t>(kMenuBlack) << (8 - 4 * half), 3, kBlack);
      }
      break;
  }
}

// ---------------------------------------------------------------- mouse driver

// INT 33h function 0: the driver forgets the handler and starts over;
// false when there is no mouse.
bool ResetMouse(platform::MouseDriver& mouse) {
  if (!mouse.installed) return false;
  mouse.handler = nullptr;
  mouse.handler_context = nullptr;
  mouse.event_mask = 0;
  mouse.min_x = 0;
  mouse.max_x = 639;
  mouse.min_y = 0;
  mouse.max_y = 349;
  mouse.x = 320;
  mouse.y = 175;
  mouse.mickeys_x = 8;
  mouse.mickeys_y = 16;
  return true;
}

// The driver's entry for the mouse driver: hands the current state on.
void MouseEntry(void* context, uint16_t, uint8_t, int, int) {
  auto& d = *static_cast<Driver*>(context);
  const platform::MouseDriver& mouse = d.machine.mouse();
  // The arguments are ignored in favour of the mouse driver's state at this moment.
  if (d.mouse_routine) d.mouse_routine(d.mouse_context, mouse.buttons, mouse.x, mouse.y);
}

}  // namespace

namespace detail {

// Expects the pointer to be off the screen. If it were still shown, its own pixels would be saved
// as background and stay there for good.
void DrawPointer(Driver& d) {
  PointerState& s = d.pointer;
  const Extent e = SaveExtent(s.shape);
  const auto at = static_cast<uint16_t>(d.draw_base + s.offset);
  // Stored with the page included, so that ErasePointer restores the right place even if the
  // drawing page has changed since.
  s.saved_at = static_cast<uint16_t>(at - e.rows_above * kBytesPerRow);
  // The largest frame is 25 rows of 4 bytes, so the copy ends at 28099, well before page 1 at
  // 8000h.
  uint16_t keep = kOffScreen;
  for (int r = 0; r < e.rows; ++r)
    for (int b = 0; b < e.bytes; ++b)
      CopyByte(d, static_cast<uint16_t>(s.saved_at + r * kBytesPerRow + b), keep++);
  s.hidden = false;
  Paint(d, static_cast<uint16_t>(at - e.rows_above * kBytesPerRow));
  Touch(d);
}

void ErasePointer(Driver& d) {
  PointerState& s = d.pointer;
  // Makes a repeated call harmless; the save area is copied back only once.
  if (s.hidden) return;
  // Putting the pixels back while the beam is away keeps the picture from
  // flickering.
  GrWaitRetrace(d);
  // The shape must still be the one that was drawn, as it gives the size and layout of the saved
  // bytes.
  const Extent e = SaveExtent(s.shape);
  uint16_t keep = kOffScreen;
  for (int r = 0; r < e.rows; ++r)
    for (int b = 0; b < e.bytes; ++b)
      CopyByte(d, keep++, static_cast<uint16_t>(s.saved_at + r * kBytesPerRow + b));
  s.hidden = true;
  Touch(d);
}

}  // namespace detail

uint16_t GrMouseInstall(Driver& d, MouseRoutine routine, void* context) {
  // Cleared first, so that both failure returns below leave the mouse marked as not installed.
  d.mouse_installed = false;
  d.mouse_routine = routine;
  d.mouse_context = context;
  if (!d.machine.GetVector(platform::vec::kMouse)) return 0;
  platform::MouseDriver& mouse = d.machine.mouse();
  if (!ResetMouse(mouse)) return 0;
  d.mouse_installed = true;
  // The mask and handler must be set after ResetMouse, which clears them.
  mouse.event_mask = 0x1F;  // movement, left and right presses and releases
  mouse.handler = &MouseEntry;
  mouse.handler_context = &d;
  // This range lies inside the 6..614 that GrShowPointer accepts, and the rows 265..345 reach all
  // three shapes.
  mouse.min_x = 10;
  mouse.max_x = 610;
  mouse.min_y = 265;
  mouse.max_y = 345;
  d.machine.MouseSetPosition(310, 320);
  mouse.mickeys_x = 30;
  mouse.mickeys_y = 16;
  return 0xFFFF;
}

void GrMouseRemove(Driver& d) {
  // The flag stays: a second call resets again.
  if (d.mouse_installed) ResetMouse(d.machine.mouse());
}

void GrShowPointer(Driver& d, int x, int y, const model::ColourPair& colours) {
  PointerState& s = d.pointer;
  // The colours are stored even when the position is refused or unchanged, but they show only at
  // the next drawing.
  s.colour_a = static_cast<uint8_t>(colours.background);
  s.colour_b = static_cast<uint8_t>(colours.foreground);
  if (x < kMinX || x > kMaxX) return;
  const auto column = static_cast<uint8_t>((x - kMinX) / 8);
  // The pointer moves in steps of 4 pixels. For x = 315, 309 / 8 gives column 38 and 309 / 4 = 77
  // is odd, so the half is 1; x = 310 gives the same column with half 0.
  const auto half = static_cast<uint8_t>(((x - kMinX) / 4) % 2);
  const auto offset = static_cast<uint16_t>(y * kBytesPerRow + column);
  if (!s.hidden) {
    // An equal offset means the same row and so the same shape. Leaving here spares the wait for
    // the retrace on small movements.
    if (offset == s.offset && half == s.half) return;
    // Has to happen before the fields below change, because erasing still needs the old shape.
    detail::ErasePointer(d);
  }
  s.column = column;
  s.half = half;
  s.offset = offset;
  s.shape = y < kHandTop      ? PointerShape::UpArrow
            : y <= kMenuBelow ? PointerShape::Hand
                              : PointerShape::Menu;
  detail::DrawPointer(d);
}

// The position is kept. A later GrShowPointer at the same place draws again, since its test for an
// unchanged position applies only while the pointer is shown.
void GrHidePointer(Driver& d) {
  detail::ErasePointer(d);
}

}  // namespace graphics
