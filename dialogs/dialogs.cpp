/*
 * Draws modal boxes over the bottom of the screen and runs their key loops. A dialog saves the
 * picture underneath, draws its box, waits for a key it accepts and puts the picture back. The
 * saved picture and the box's left column live in the program's file state, which has room for one
 * box, so a box must be closed before the next opens. Answers go back through the same state: Esc
 * sets Cancelled in the dialogs that can be refused.
 */
#include "dialogs.h"

#include <algorithm>

#include "graphics.h"
#include "keyboard.h"
#include "scan_codes.h"
#include "ui.h"

namespace dialogs {

namespace {

using model::Cp866;
using model::Text;

using platform::ascii::kBackspace;
using platform::ascii::kCtrlG;
using platform::ascii::kEnter;
using platform::ascii::kEsc;
using platform::ext::kDel;
using platform::ext::kEnd;
using platform::ext::kHome;
using platform::ext::kLeft;
using platform::ext::kRight;
// Centred, the box starts at column 8. Its text starts two columns in, so 59 characters fill
// columns 10 to 68 and cursor place 60, just past them, is column 69, inside the right edge at 70.
constexpr int kNameBoxWidth = 63;
constexpr std::size_t kLongestName = 59;
constexpr int kLastCursorPlace = 60;

Text AsText(const std::string& s) {
  return model::RawText(s);
}

// The key after the flush: only keys pressed after the question count.
uint8_t FreshKey(Program& p) {
  keyboard::FlushKeyboard(p.machine, p.keyboard);
  return UpperCase(keyboard::ReadKey(p.machine, p.keyboard));
}

}  // namespace

// Width and x count text columns of 8 pixels, y counts pixel rows; the box is the 30 rows ending
// at BoxBottom.
void OpenBox(Program& p, int width, const Text& title, const Text& text,
             const model::ColourPair& colours) {
  files::FileState& f = p.files;
  graphics::Driver& g = p.graphics;
  const int bottom = f.BoxBottom;
  // A little more than the box needs, as the box's own size asks for.
  const uint16_t paragraphs = graphics::GrSaveSize(g, 0, 0, width, 30);
  // On null the box is still drawn, but CloseBox then has nothing to put back.
  f.box_saved = static_cast<uint8_t*>(p.machine.AllocateParagraphs(paragraphs));
  const int x0 = (80 - width) / 2;
  f.box_x0 = x0;
  if (f.box_saved) graphics::GrSaveRect(g, x0, bottom - 29, x0 + width - 1, bottom, f.box_saved);
  graphics::GrSetFillColour(g, colours.background);
  graphics::GrSetColour(g, colours.foreground);
  graphics::GrFillBar(g, x0, bottom - 29, x0 + width - 1, bottom);
  // The frame takes x in pixels, unlike the bar: at x0 = 8 and width 63 the box spans 64 to 567
  // and the frame 70 to 561, six in from either side.
  graphics::GrFrame(g, 8 * x0 + 6, bottom - 23, 8 * (x0 + width) - 7, bottom - 6);
  graphics::GrText(g, x0 + (width - title.length) / 2, bottom - 27, colours, title);
  graphics::GrText(g, x0 + 2, bottom - 18, colours, text);
}

void CloseBox(Program& p) {
  files::FileState& f = p.files;
  if (!f.box_saved) return;
  graphics::GrRestoreRect(p.graphics, f.box_saved);
  p.machine.FreeParagraphs(f.box_saved);
  // Null marks the box as closed, so a second call neither restores nor frees again.
  f.box_saved = nullptr;
}

// N and Esc both return false; Cancelled tells them apart.
bool Confirm(Program& p, const Text& prompt) {
  OpenBox(p, prompt.length + 4, Cp866(" Подтверждение: "), prompt, p.colours.MessageBoxColours);
  ui::ShowBar(p, ui::kConfirmPrompt);
  p.files.Cancelled = false;
  bool yes = false;
  for (;;) {
    const uint8_t c = FreshKey(p);
    if (c == kEnter || c == 'Y') {
      yes = true;
      break;
    }
    if (c == 'N') break;
    if (c == kEsc) {
      p.files.Cancelled = true;
      break;
    }
  }
  CloseBox(p);
  return yes;
}

// With no error it returns at once with Cancelled false, the same result as Enter, which asks for
// a retry.
void ShowIoError(Program& p) {
  files::FileState& f = p.files;
  f.Cancelled = false;
  if (f.IoCode == 0) return;
  const Text message = IoMessage(f.IoCode);
  OpenBox(p, message.length + 4, Cp866(" Ошибка: "), message, p.colours.ErrorBoxColours);
  ui::ShowBar(p, ui::kRetryPrompt);
  for (;;) {
    const uint8_t c = FreshKey(p);
    if (c == kEnter) break;
    if (c == kEsc) {
      f.Cancelled = true;
      break;
    }
  }
  CloseBox(p);
}

void ShowMessage(Program& p, const Text& title, const Text& text) {
  OpenBox(p, text.length + 4, title, text, p.colours.MessageBoxColours);
  ui::ShowBar(p, ui::kAnyKeyPrompt);
  // A key without a character comes as two codes; both go.
  if (FreshKey(p) == 0) keyboard::ReadKey(p.machine, p.keyboard);
  CloseBox(p);
}

// Edits the caller's string in place, so after Esc it holds whatever was typed, and the Split
// fields keep their old values.
void InputName(Program& p, const Text& prompt, const model::ColourPair& colours,
               std::string& name) {
  files::FileState& f = p.files;
  graphics::Driver& g = p.graphics;
  f.Cancelled = false;
  if (name.size() > files::kNameLength) name.resize(files::kNameLength);
  OpenBox(p, kNameBoxWidth, prompt, AsText(name), colours);
  ui::ShowBar(p, ui::kNameEntryPrompt);
  const int x0 = f.box_x0;
  const int cursor_row = f.BoxBottom - 10;
  // Places count from 1: place n is under name[n - 1], and size + 1 is where typing appends, so
  // "TUNE" opens at 5.
  int pos = static_cast<int>(std::min<std::size_t>(name.size() + 1, kLastCursorPlace));

  const auto show_cursor = [&](int at, bool on) {
    graphics::GrSetFillColour(g, on ? colours.foreground : colours.background);
    graphics::GrFillBar(g, x0 + 1 + at, cursor_row, x0 + 1 + at, cursor_row + 1);
  };
  const auto move_to = [&](int at) {
    at = std::clamp(at, 1, kLastCursorPlace);
    show_cursor(pos, false);
    pos = at;
    show_cursor(pos, true);
  };
  const auto redraw = [&](bool wipe_one_more) {
    std::string shown = name;
    // After a deletion the text is one shorter; the space covers the old last character.
    if (wipe_one_more) shown += ' ';
    graphics::GrText(g, x0 + 2, f.BoxBottom - 18, colours, AsText(shown));
  };
  const auto delete_at = [&] {
    if (pos - 1 < static_cast<int>(name.size())) name.erase(static_cast<std::size_t>(pos - 1), 1);
    redraw(true);
  };
  show_cursor(pos, true);

  // Read outside the loop because this key alone may replace the offered name; the loop's first
  // pass then handles the same key.
  uint8_t c = UpperCase(keyboard::ReadKey(p.machine, p.keyboard));
  if (IsNameChar(c)) {
    // Typing at once replaces the offered name.
    graphics::GrText(g, x0 + 2, f.BoxBottom - 18, colours, AsText(std::string(name.size(), ' ')));
    name.clear();
    move_to(1);
  }
  for (;; c = UpperCase(keyboard::ReadKey(p.machine, p.keyboard))) {
    if (c == 0) {
      // The second code must be taken even when ignored, or the next pass would read it as a typed
      // character.
      switch (keyboard::ReadKey(p.machine, p.keyboard)) {
        case kHome: move_to(1); break;
        case kEnd: move_to(static_cast<int>(name.size()) + 1); break;
        case kLeft: move_to(std::max(pos - 1, 1)); break;
        case kRight: move_to(std::min(pos + 1, static_cast<int>(name.size()) + 1)); break;
        case kDel: delete_at(); break;
        default: break;
      }
    } else if (c == kEsc) {
      f.Cancelled = true;
      CloseBox(p);
      return;
    } else if (c == kEnter) {
      // The loop's step still runs, so this waits for another key.
      if (name.empty()) continue;
      CloseBox(p);
      const PathParts parts = SplitPath(name);
      f.SplitDir = parts.dir;
      f.SplitName = parts.name;
      // "TUNE" becomes "TUNE.MUS", so a full 59 characters can return as 63.
      f.SplitExt = parts.ext.empty() ? ".MUS" : parts.ext;
      name = f.SplitDir + f.SplitName + f.SplitExt;
      return;
    } else if (c == kCtrlG) {
      delete_at();
    } else if (c == kBackspace) {
      if (pos > 1) {
        // Step left first, since delete_at removes the character at the cursor: in "ABC" place 4
        // becomes 3 and C goes.
        move_to(pos - 1);
        delete_at();
      }
    } else if (IsNameChar(c) && name.size() < kLongestName) {
      name.insert(static_cast<std::size_t>(pos - 1), 1, static_cast<char>(c));
      redraw(false);
      move_to(pos + 1);
    }
  }
}

}  // namespace dialogs
