// The system's texts are written in UTF-8 here and become CP866 bytes when
// the program is compiled, so the source stays readable and the screen gets
// exactly the code page's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace model {

// A length-prefixed CP866 string, as every text of the system is kept.
struct Text {
  static constexpr std::size_t kCapacity = 80;  // one screen row
  uint8_t length = 0;
  std::array<char, kCapacity> chars{};  // CP866 codes

  constexpr std::string_view view() const { return {chars.data(), length}; }
  constexpr uint8_t at(std::size_t i) const { return static_cast<uint8_t>(chars[i]); }
  constexpr bool operator==(const Text& o) const { return view() == o.view(); }
};

// The CP866 code of one Unicode character, or -1 when the code page has none
// the system may use (Ё and ё are not used: the adapter's font lacks them).
constexpr int Cp866Code(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c >= 0x0410 && c <= 0x043F) return static_cast<int>(c - 0x0410 + 0x80);  // А..п
  if (c >= 0x0440 && c <= 0x044F) return static_cast<int>(c - 0x0440 + 0xE0);  // р..я
  switch (c) {
    case 0x2502: return 0xB3;  // │
    case 0x2518: return 0xD9;  // ┘
    case 0x250C: return 0xDA;  // ┌
    case 0x2500: return 0xC4;  // ─
    case 0x25C4: return 0x11;  // ◄
    case 0x2191: return 0x18;  // ↑
    case 0x2193: return 0x19;  // ↓
    case 0x2192: return 0x1A;  // →
    case 0x2190: return 0x1B;  // ←
    default: return -1;
  }
}

constexpr Text Cp866(std::string_view utf8) {
  Text t;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c;
    if (b < 0x80) {
      c = b;
      i += 1;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      c = (char32_t{b & 0x1Fu} << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      i += 2;
    } else if ((b & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
      c = (char32_t{b & 0x0Fu} << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
          (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      i += 3;
    } else {
      throw "text is not UTF-8 the code page can hold";
    }
    const int code = Cp866Code(c);
    if (code < 0) throw "character has no CP866 code the system may use";
    if (t.length == Text::kCapacity) throw "text longer than a screen row";
    t.chars[t.length++] = static_cast<char>(code);
  }
  return t;
}

// Plain bytes (already CP866, e.g. a file name) as a Text, cut to capacity.
constexpr Text RawText(std::string_view bytes) {
  Text t;
  for (char ch : bytes) {
    if (t.length == Text::kCapacity) break;
    t.chars[t.length++] = ch;
  }
  return t;
}

// The parts one after another, cut to capacity.
constexpr Text Concat(std::initializer_list<Text> parts) {
  Text t;
  for (const Text& part : parts)
    for (int i = 0; i < part.length && t.length < Text::kCapacity; ++i)
      t.chars[t.length++] = part.chars[i];
  return t;
}

}  // namespace model
