// Reading text formats: a cursor that knows its line and column.
#pragma once

#include <cctype>
#include <cstdint>
#include <span>
#include <string>

#include "internal.h"

namespace convert::internal {

// Walks a byte span one character at a time, keeping line and column in step so that an error can
// point at the place. Only Take moves the cursor, and a copy of it saves a position to report
// later.
struct TextCursor {
  std::span<const uint8_t> text;
  std::size_t pos = 0;
  int line = 1, column = 1;

  bool AtEnd() const { return pos >= text.size(); }
  // Past the end this gives a zero byte, so callers may look without a bounds check.
  char Peek(std::size_t ahead = 0) const {
    return pos + ahead < text.size() ? static_cast<char>(text[pos + ahead]) : '\0';
  }
  char Take() {
    const char c = Peek();
    ++pos;
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    return c;
  }
  void SkipSpace() {
    while (!AtEnd() && std::isspace(static_cast<unsigned char>(Peek()))) Take();
  }
  Error Fail(std::string message) const { return TextError(line, column, std::move(message)); }
  // Digits, at most 9 of them; -1 when there are none.
  long Number() {
    if (!std::isdigit(static_cast<unsigned char>(Peek()))) return -1;
    long v = 0;
    int n = 0;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) {
      // Digits after the ninth are consumed but not added up, so v cannot overflow.
      if (n++ < 9)
        v = v * 10 + (Take() - '0');
      else
        Take();
    }
    return n > 9 ? 999999999 : v;
  }
};

inline char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace convert::internal
