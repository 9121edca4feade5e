// The editor's own manual: 19 pages of text shown over the editor screen.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

struct Program;

namespace help {

// The text as the program carries it: CP866 lines ended by CR LF, 01h before
// each page's title, 01h CR LF at the end.
extern const std::span<const uint8_t> HelpText;

inline constexpr int kMaxLines = 256;

struct HelpState {
  std::array<std::string_view, kMaxLines> HelpLines{};
  // PageStart[n]: the title line of page n; PageStart[PageCount + 1]: the
  // number of lines.
  std::array<int, kMaxLines + 2> PageStart{};
  int PageCount = 0;
  uint8_t HelpTopic = 0;  // the page to show, 0 the index
  uint8_t IndexSelection = 1;
};

void IndexHelpText(HelpState& h, std::span<const uint8_t> text = HelpText);
// Runs until the user leaves; topic 0 opens the index.
void HelpViewer(Program& p, int topic);

}  // namespace help
