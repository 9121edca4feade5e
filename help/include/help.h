// The editor's own manual: 19 pages of text shown over the editor screen.
#pragma once

#include <cstdint>
#include <span>

#include "program.h"

namespace help {

// The text as the program carries it: CP866 lines ended by CR LF, 01h before
// each page's title, 01h CR LF at the end.
extern const std::span<const uint8_t> HelpText;

// The pages Ctrl+F1 and Alt+F1 open.
inline constexpr int kBlocksPage = 9;
inline constexpr int kCorrectionsPage = 10;

void IndexHelpText(HelpState& h, std::span<const uint8_t> text = HelpText);
// Runs until the user leaves; topic 0 opens the index.
void HelpViewer(Program& p, int topic);

}  // namespace help
