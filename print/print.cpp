// Each score line is drawn by the staff view on the hidden page 1, read back
// in strips of 8 pixel rows and sent as 8-dot bit-image graphics; the screen
// the user sees is never drawn on except for the box.
#include "print.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "dialogs.h"
#include "entry.h"
#include "graphics.h"
#include "keyboard.h"
#include "scan_codes.h"
#include "score.h"

namespace print {

namespace {

using model::Concat;
using model::Cp866;
using model::Text;

using platform::ascii::kEsc;
constexpr int kBoxWidth = 42;
constexpr int kBandTop = 11;  // score line 1 covers rows 11..90
constexpr int kStripRows = 8;
constexpr int kStripsPerLine = 10;

// ESC * 6 for 640 columns; the column bytes follow.
constexpr std::array<uint8_t, 5> kBitImageHeader = {0x1B, 0x2A, 0x06, 0x80, 0x02};
// CR, then ESC J 24: the paper moves on by the strip's 8 dot rows.
constexpr std::array<uint8_t, 4> kStripAdvance = {0x0D, 0x1B, 0x4A, 0x18};

struct Range {
  int first, last;
};

// A shown block can have bounds that left the melody (single-note edits move
// them); only what lies inside the melody is printed.
Range PrintRange(const model::EditorState& e) {
  if (!e.BlockShown) return {1, e.NoteCount};
  return {std::max<int>(e.BlockBegin, 1), std::min<int>(e.BlockEnd, e.NoteCount)};
}

// 0, or the printer's error code.
uint16_t SendStrip(Program& p, int row) {
  graphics::Driver& g = p.graphics;
  uint8_t* band = p.band_buffer.data();
  graphics::GrReadBand(g, row, band);
  uint16_t code = 0;
  if (std::any_of(band, band + graphics::kBandBytes, [](uint8_t b) { return b != 0; })) {
    code = graphics::GrPrinterWrite(g, kBitImageHeader.data(), kBitImageHeader.size());
    if (code == 0) code = graphics::GrPrinterWrite(g, band, graphics::kBandBytes);
  }
  if (code == 0) code = graphics::GrPrinterWrite(g, kStripAdvance.data(), kStripAdvance.size());
  return code;
}

// True when Esc was pressed; any other key is dropped, an extended one whole.
bool EscPressed(Program& p) {
  platform::Machine& m = p.machine;
  if (!keyboard::KeyPressed(m, p.keyboard)) return false;
  const uint8_t key = keyboard::ReadKey(m, p.keyboard);
  if (key == 0) keyboard::ReadKey(m, p.keyboard);
  return key == kEsc;
}

// One job, from the box to the last strip, Esc or a printer error; leaves
// the screen and the view as they were and IoCode saying how it went.
void PrintRangeOnce(Program& p, Range r, const Text& what) {
  model::EditorState& e = p.editor;
  graphics::Driver& g = p.graphics;
  const model::ColourSet& normal = p.colours.NormalColours;
  dialogs::OpenBox(p, kBoxWidth, Concat({Cp866(" Вывод "), what, Cp866(" на печать ")}),
                   Cp866("  Для прекращения печати нажмите Esc"), p.colours.MessageBoxColours);
  // The pointer's save-under belongs to the page it was drawn on.
  const bool pointer_shown = entry::HidePointer(p);
  graphics::GrSetPage(g, 1, graphics::kDrawPage);

  const int16_t saved_top = e.TopNote, saved_cursor = e.Cursor;
  e.TopNote = static_cast<int16_t>(r.first);
  e.Cursor = score::kNoCursor;
  graphics::GrDrawSlot(g, -1, normal);
  graphics::GrDrawClef(g);

  p.files.IoCode = 0;
  bool stop = false;
  while (!stop) {
    for (int i = 0; i < score::kSlotsPerLine; ++i) {
      const int n = e.TopNote + i;
      if (n <= r.last)
        score::ShowNote(p, n);
      else
        graphics::GrDrawSlot(g, static_cast<int8_t>(i), normal);
    }
    e.TopNote = static_cast<int16_t>(e.TopNote + score::kSlotsPerLine);
    for (int s = 0; s < kStripsPerLine && !stop; ++s) {
      p.files.IoCode = SendStrip(p, kBandTop + kStripRows * s);
      stop = p.files.IoCode != 0 || EscPressed(p);
    }
    if (e.TopNote > r.last) stop = true;
  }

  graphics::GrSetPage(g, 0, graphics::kDrawPage);
  entry::RestorePointer(p, pointer_shown);
  e.TopNote = saved_top;
  e.Cursor = saved_cursor;
  dialogs::CloseBox(p);
  // Every way out ends the job, a failed one too, so that a spooler gives
  // out what was sent; a retry is a job of its own.
  p.machine.PrinterEndJob();
}

}  // namespace

void PrintScore(Program& p) {
  const model::EditorState& e = p.editor;
  if (e.NoteCount == 0) return;
  const Range r = PrintRange(e);
  // A shown block whose bounds crossed holds no note to print.
  if (r.first > r.last) return;
  const Text what = e.BlockShown ? Cp866("блока") : Cp866("файла");
  const Text question = Concat({Cp866("Вывод "), what, Cp866(" на печать. Принтер готов? (Y/N)")});
  ModalState modal(p);
  for (;;) {
    const bool ready = dialogs::Confirm(p, question);
    if (!ready || p.files.Cancelled) break;
    PrintRangeOnce(p, r, what);
    if (p.files.IoCode == 0) break;
    dialogs::ShowIoError(p);
    if (p.files.Cancelled) break;
  }
}

}  // namespace print
