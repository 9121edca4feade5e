// File dialogs and I/O error recovery, melody and block files, and the
// self-playing program file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model.h"

struct Program;

namespace files {

inline constexpr std::size_t kNameLength = 79;

// The dialog variables, one instance each.
struct FileState {
  std::string FileName;
  std::string MelodyFileName;
  std::string BlockFileName;
  std::string SplitDir, SplitName, SplitExt;
  bool Cancelled = false;
  uint16_t IoCode = 0;
};

// Directory up to and including the last "\" or ":" (67 characters at most),
// name up to the first "." (8), extension from that "." on (4).
struct PathParts {
  std::string dir, name, ext;
};
PathParts SplitPath(std::string_view path);
// Name and extension without the directory; ".MUS" when there is none.
std::string ShortName(std::string_view name);

// Typed keys are put into upper case first: a-z become A-Z, nothing else.
uint8_t UpperCase(uint8_t c);
// The characters a file name may hold.
bool IsNameChar(uint8_t c);

// The error box's text for an IoCode, with the retry hint, cut to 80.
model::Text IoMessage(uint16_t code);

}  // namespace files
