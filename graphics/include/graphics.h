// The graphics driver: every picture the editor shows, all reading of the
// screen, the mouse set-up and the printer's byte output. It keeps its own
// state in a Driver and draws only into the virtual PC's video planes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "model.h"
#include "platform.h"

namespace graphics {

// ---------------------------------------------------------------- screen facts

inline constexpr int kBytesPerRow = 80;
inline constexpr int kPageBytes = 28000;  // 80 x 350, per plane
inline constexpr uint16_t kPage1 = 0x8000;
// The off-screen area after page 0, where the pointer's save-under lives.
inline constexpr uint16_t kOffScreen = 28000;
inline constexpr int kBandBytes = 640;  // one GrReadBand result

// GrSetMode's result.
inline constexpr int kColourAdapter = 1;
inline constexpr int kMonochromeAdapter = 2;

// GrSetPage's `what` bits.
inline constexpr int kShowPage = 1;
inline constexpr int kDrawPage = 2;

// GrSetRasterOp's operations.
enum RasterOp : uint8_t { kReplace = 0, kAnd = 1, kOr = 2, kXor = 3 };

// The 64 KiB of the video ROM's segment C000h, with the adapter's 8x8 font
// somewhere inside, as GrFindRomFont expects to find it.
const std::array<uint8_t, 65536>& AdapterRom();

// ---------------------------------------------------------------- state

// The editor's mouse routine; the driver's mouse entry calls it with the
// mouse driver's current buttons and position after every event.
using MouseRoutine = void (*)(void* context, uint8_t buttons, int x, int y);

enum class PointerShape : uint8_t { Hand, UpArrow, Menu };

struct PointerState {
  bool hidden = true;
  uint8_t column = 0;   // byte column of the picture's frame, (x - 6) div 8
  uint8_t half = 0;     // ((x - 6) div 4) mod 2: the frame starts 4 pixels on
  uint16_t offset = 0;  // y * 80 + column of the last shown position
  PointerShape shape = PointerShape::Hand;
  uint8_t colour_a = 12, colour_b = 0;
  // Where the save-under was taken from, page included.
  uint16_t saved_at = 0;
};

struct Driver {
  explicit Driver(platform::Machine& m, const uint8_t* video_rom = AdapterRom().data())
      : machine(m), rom(video_rom) {}

  platform::Machine& machine;
  const uint8_t* rom;  // the 64 KiB of segment C000h

  // Adapter. The ports are kept for what they say about the display; the
  // planes are written directly, so no register is ever programmed.
  uint16_t crtc_port = 0x3D4;
  uint16_t status_port = 0x3DA;
  bool colour_display = true;

  uint16_t draw_base = 0;  // plane offset of the drawing page: 0 or 8000h
  uint8_t colour = 15;     // frames, lines, note and clef glyphs
  uint8_t fill_colour = 0;
  uint8_t raster_op = kReplace;

  uint16_t rom_font = 0x2230;  // offset of the ROM's 8x8 shapes in C000h
  uint8_t char_height = 8;

  bool mouse_installed = false;
  MouseRoutine mouse_routine = nullptr;
  void* mouse_context = nullptr;
  PointerState pointer;

  // The slot GrDrawSlot selected for GrDrawNote and GrDrawClef.
  uint8_t slot_column = 0;
  int slot_base = 0;
  uint8_t slot_staff_colour = 0;
};

// ---------------------------------------------------------------- adapter and pages

// Mode 1: 640x350 graphics, cleared, page 0 shown and drawn, font located;
// returns kColourAdapter or kMonochromeAdapter by the BIOS equipment word.
// Any other mode: back to 80x25 text (returns 0).
int GrSetMode(Driver& d, int mode);
void GrCopyPage(Driver& d, int source, int destination);
void GrSetPage(Driver& d, int page, int what);
void GrWaitRetrace(Driver& d);
void GrFindRomFont(Driver& d);

// ---------------------------------------------------------------- primitives

void GrClear(Driver& d, int colour);
void GrSetColour(Driver& d, int colour);
void GrSetFillColour(Driver& d, int colour);
void GrSetRasterOp(Driver& d, int op);

struct Point {
  int16_t x = 0, y = 0;
};
void GrLine(Driver& d, int x1, int y1, int x2, int y2);
void GrPolyline(Driver& d, std::span<const Point> points);
// Byte columns left..right, rows top..bottom, in the fill colour.
void GrFillBar(Driver& d, int left, int top, int right, int bottom);
void GrFrame(Driver& d, int x1, int y1, int x2, int y2);
void GrMoveRows(Driver& d, int source, int count, int destination);
// A 32-pixel-wide block of `rows` rows, from byte column sc, row sr.
void GrCopySlot(Driver& d, int sc, int sr, int dc, int dr, int rows);

// Paper is the pair's background, ink its foreground; one byte column per
// character, every cell painted whole. The fill colour becomes the paper.
void GrText(Driver& d, int column, int row, const model::ColourPair& colours,
            const model::Text& text);
void GrText(Driver& d, int column, int row, const model::ColourPair& colours, const uint8_t* chars,
            std::size_t length);

// Rows row..row+7 as 640 printer column bytes: bit 7 the top row, a bit set
// where the pixel's colour is not 0.
void GrReadBand(Driver& d, int row, uint8_t* buffer);
// 0, or the DOS extended error code.
uint16_t GrPrinterWrite(Driver& d, const uint8_t* bytes, std::size_t count);

// The buffer: left, top, right, bottom as 16-bit words, then the bytes of
// planes 3, 2, 1, 0, each rows top..bottom of bytes left..right.
void GrSaveRect(Driver& d, int left, int top, int right, int bottom, uint8_t* buffer);
void GrRestoreRect(Driver& d, const uint8_t* buffer);
// Paragraphs of 16 bytes a GrSaveRect buffer for that rectangle takes.
uint16_t GrSaveSize(const Driver& d, int left, int top, int right, int bottom);

// ---------------------------------------------------------------- glyphs and sprites

// Key n (1..63, numbered as pitches; 0 nothing) of the piano picture; the
// pair's background paints black keys, its foreground white keys.
void GrMarkKey(Driver& d, int key, const model::ColourPair& colours);
// The computer-key labels of one octave range, p the Tab key's byte column.
void GrKeyLabels(Driver& d, int p, int colour);
// The built-in 32x8 picture at `row`, each bit k pixels wide and k rows high.
void GrBanner(Driver& d, int row, int k);

uint16_t GrMouseInstall(Driver& d, MouseRoutine routine, void* context);
void GrMouseRemove(Driver& d);
// The pair's background is colour A (the hand's body), its foreground colour B.
void GrShowPointer(Driver& d, int x, int y, const model::ColourPair& colours);
void GrHidePointer(Driver& d);

// ---------------------------------------------------------------- staff

// The row of pitch p relative to a score line's base row.
int PitchRow(int p);
// Slot 0..53, or -m for the clef area of score line m.
void GrDrawSlot(Driver& d, int8_t slot, const model::ColourSet& colours);
void GrDrawNote(Driver& d, int pitch, int duration);
void GrDrawClef(Driver& d);

// ---------------------------------------------------------------- for tests and tools

// The colour of pixel (x, y) of the page at plane offset `page`.
int PixelColour(const platform::VideoMemory& video, int x, int y, uint16_t page = 0);

}  // namespace graphics
