/*
 * Splits the help text into pages and shows them in a window over the editor. The splitting has to
 * come first: it fills the line table, the page count and the page starts in HelpState, and both
 * drawing and key handling rely on them. Page n covers the lines from PageStart[n] up to, but not
 * including, PageStart[n + 1], with its title first. The viewer draws on video page 1, moves
 * between the index and single pages, and shows page 0 again when the user leaves.
 */
#include "help.h"

#include "entry.h"
#include "graphics.h"
#include "keyboard.h"
#include "scan_codes.h"
#include "ui.h"

namespace help {

namespace {

constexpr uint8_t kPageMark = 0x01, kCr = 0x0D;
using platform::ascii::kEnter;
using platform::ascii::kEsc;
using platform::ext::kDown;
using platform::ext::kEnd;
using platform::ext::kF1;
using platform::ext::kF10;
using platform::ext::kHome;
using platform::ext::kPgDn;
using platform::ext::kPgUp;
using platform::ext::kUp;
constexpr int kIndexWidth = 49;

struct Key {
  bool extended;
  uint8_t code;
};

// A zero byte announces an extended key, whose code is the next read; the flag keeps equal codes
// of the two kinds apart.
Key ReadHelpKey(Program& p) {
  const uint8_t c = keyboard::ReadKey(p.machine, p.keyboard);
  if (c != 0) return {false, c};
  return {true, keyboard::ReadKey(p.machine, p.keyboard)};
}

// The line position advances by 12 rows for every help line, written or not.
struct Lines {
  Program& p;
  int position = 12;
  void Line(std::string_view text, const model::ColourPair& colours) {
    if (!text.empty())
      graphics::GrText(p.graphics, 16, position + 10, colours,
                       reinterpret_cast<const uint8_t*>(text.data()), text.size());
    position += 12;
  }
};

// Page 0 just clears the text area, which the index needs before its entries. For other pages a
// blank line comes first, so the title is drawn at y 34 and the body starts at y 58.
void ShowHelpPage(Program& p, int n) {
  const HelpState& h = p.help;
  graphics::GrSetFillColour(p.graphics, p.colours.HelpColours.background);
  graphics::GrFillBar(p.graphics, 15, 10, 64, 260);
  if (n == 0) return;
  Lines lines{p};
  lines.Line({}, p.colours.HelpColours);
  lines.Line(h.HelpLines[h.PageStart[n]], p.colours.HelpColours);
  lines.Line({}, p.colours.HelpColours);
  for (int i = h.PageStart[n] + 1; i < h.PageStart[n + 1]; ++i)
    lines.Line(h.HelpLines[i], p.colours.HelpColours);
}

void ShowIndexEntry(Program& p, int i) {
  const HelpState& h = p.help;
  // Entries are cut or padded to one width, so redrawing one in the other colours covers its whole
  // old row.
  std::string entry(h.HelpLines[h.PageStart[i]].substr(0, kIndexWidth));
  entry.resize(kIndexWidth, ' ');
  Lines lines{p, 12 * i};
  lines.Line(entry, i == h.IndexSelection ? p.colours.HelpSelectColours : p.colours.HelpColours);
}

}  // namespace

void IndexHelpText(HelpState& h, std::span<const uint8_t> text) {
  h.PageCount = 0;
  h.HelpTopic = 0;
  // Counting stops after the last line the viewer can hold.
  h.PageStart[1] = kMaxLines;
  std::size_t at = 0;
  for (int i = 0; i < kMaxLines; ++i) {
    // Until another mark turns up, the page being read is taken to run to the line limit.
    h.PageStart[h.PageCount + 1] = kMaxLines;
    if (at < text.size() && text[at] == kPageMark) {
      ++at;
      h.PageStart[++h.PageCount] = i;
      if (at < text.size() && text[at] == kCr) {
        // The end mark: the page just counted is none; its start gives the
        // number of lines.
        --h.PageCount;
        break;
      }
    }
    const std::size_t begin = at;
    while (at < text.size() && text[at] != kCr) ++at;
    h.HelpLines[i] =
        std::string_view(reinterpret_cast<const char*>(text.data()) + begin, at - begin);
    // A text that breaks off right after a CR leaves `at` one past the size, hence >= in the next
    // test.
    if (at < text.size()) at += 2;  // CR LF
    if (at >= text.size()) {
      // A text without its end mark ends with its last line.
      h.PageStart[h.PageCount + 1] = i + 1;
      break;
    }
  }
}

void HelpViewer(Program& p, int topic) {
  HelpState& h = p.help;
  graphics::Driver& g = p.graphics;
  ModalState modal(p);
  bool was_in_cursor_mode = false;
  {
    // The flag and the mouse mode change under one interrupt lock. The earlier mode is remembered
    // so that leaving undoes only what was switched on here.
    platform::InterruptsOff off(p.machine);
    p.InHelp = true;
    // The mouse reads the topics as cursor keys.
    was_in_cursor_mode = p.mouse.CursorMode;
    if (p.mouse.MousePresent && !was_in_cursor_mode) entry::EnterCursorMode(p);
  }
  h.HelpTopic = static_cast<uint8_t>(topic);

  // The frame is drawn on a copy of the editor's page, which is shown once it is complete; page 0
  // keeps the editor's picture meanwhile.
  graphics::GrCopyPage(g, 0, 1);
  graphics::GrSetPage(g, 1, graphics::kDrawPage);
  graphics::GrSetFillColour(g, p.colours.HelpColours.background);
  graphics::GrSetColour(g, p.colours.HelpColours.foreground);
  graphics::GrFillBar(g, 14, 2, 66, 268);
  graphics::GrFrame(g, 114, 4, 534, 266);
  graphics::GrFrame(g, 116, 6, 532, 264);
  graphics::GrSetPage(g, 1, graphics::kShowPage);

  bool in_index = h.HelpTopic == 0;
  bool leaving = false;
  while (!leaving) {
    if (in_index) {
      h.HelpTopic = 0;
      ui::ShowBar(p, ui::kHelpIndexPrompt);
      ShowHelpPage(p, 0);
      // IndexSelection is not reset here, so the bar stands where the last visit left it.
      for (int i = 1; i <= h.PageCount; ++i) ShowIndexEntry(p, i);
      for (;;) {
        const Key k = ReadHelpKey(p);
        const int old = h.IndexSelection;
        if (k.extended && k.code == kUp && h.IndexSelection > 1) {
          --h.IndexSelection;
        } else if (k.extended && k.code == kDown && h.IndexSelection < h.PageCount) {
          ++h.IndexSelection;
        } else if (k.extended && k.code == kHome) {
          h.IndexSelection = 1;
        } else if (k.extended && k.code == kEnd) {
          h.IndexSelection = static_cast<uint8_t>(h.PageCount);
        } else if (!k.extended && k.code == kEnter) {
          h.HelpTopic = h.IndexSelection;
          break;
        } else if (k.extended && k.code == kF1) {
          h.HelpTopic = static_cast<uint8_t>(h.PageCount);
          break;
        } else if (k.extended && k.code == kPgDn) {
          h.HelpTopic = 1;
          break;
        } else if ((!k.extended && k.code == kEsc) || (k.extended && k.code == kF10)) {
          leaving = true;
          break;
        }
        // Only the two rows concerned are redrawn; at either end of the list the selection stays
        // put and nothing is drawn.
        if (h.IndexSelection != old) {
          ShowIndexEntry(p, old);
          ShowIndexEntry(p, h.IndexSelection);
        }
      }
      // Each way out of the index comes through here: the outer loop then shows the chosen page,
      // or ends if `leaving` is set.
      in_index = false;
      continue;
    }
    ShowHelpPage(p, h.HelpTopic);
    ui::ShowBar(p, ui::kHelpPagePrompt);
    for (;;) {
      const Key k = ReadHelpKey(p);
      if (k.extended && k.code == kPgUp) {
        // Going back past page 1 returns to the index without moving its selection, unlike Esc
        // below.
        if (h.HelpTopic == 1) {
          in_index = true;
          break;
        }
        ShowHelpPage(p, --h.HelpTopic);
      } else if (k.extended && k.code == kPgDn) {
        if (h.HelpTopic < h.PageCount) ShowHelpPage(p, ++h.HelpTopic);
      } else if (k.extended && k.code == kF1) {
        if (h.HelpTopic != h.PageCount) {
          h.HelpTopic = static_cast<uint8_t>(h.PageCount);
          ShowHelpPage(p, h.HelpTopic);
        }
      } else if (!k.extended && k.code == kEsc) {
        h.IndexSelection = h.HelpTopic;
        in_index = true;
        break;
      } else if (k.extended && k.code == kF10) {
        leaving = true;
        break;
      }
    }
  }

  // Page 0 is shown before page 1 is cleared, so the clearing is not seen.
  graphics::GrSetPage(g, 0, graphics::kShowPage);
  graphics::GrClear(g, 0);  // page 1 is still the drawing page
  graphics::GrSetPage(g, 0, graphics::kDrawPage);
  {
    platform::InterruptsOff off(p.machine);
    if (p.mouse.MousePresent && !was_in_cursor_mode) entry::LeaveCursorMode(p);
    p.InHelp = false;
  }
}

}  // namespace help
