// The editor after start-up, driven by key scripts or pass by pass, and a
// way to read back the text its screen shows.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "graphics.h"
#include "program.h"
#include "score.h"
#include "ui.h"
#include "shell.h"
#include "sim.h"

namespace editor_screen {

// The UTF-8 of a CP866 code, for readable failure messages.
inline std::string Utf8(uint8_t code) {
  auto encode = [](char32_t c) {
    std::string s;
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
  };
  if (code >= 0x20 && code < 0x7F) return encode(code);
  if (code >= 0x80 && code <= 0xAF) return encode(0x0410 + (code - 0x80));
  if (code >= 0xE0 && code <= 0xEF) return encode(0x0440 + (code - 0xE0));
  switch (code) {
    case 0xB3:
      return encode(0x2502);
    case 0xD9:
      return encode(0x2518);
    case 0xDA:
      return encode(0x250C);
    case 0xC4:
      return encode(0x2500);
    case 0x11:
      return encode(0x25C4);
    case 0x18:
      return encode(0x2191);
    case 0x19:
      return encode(0x2193);
    case 0x1A:
      return encode(0x2192);
    case 0x1B:
      return encode(0x2190);
    default:
      return "\xC2\xB7";  // a shape the messages have no letter for
  }
}

// One letter of a colour mask and the pair it stands for.
struct Paint {
  char letter;
  model::ColourPair pair;
};

// Reads text cells of the screen. Latin and Cyrillic letters can share a
// shape, so a cell is first matched against the character expected there;
// only a cell that does not show it is read as whatever it does show.
class TextReader {
 public:
  TextReader() {
    platform::Machine m;
    graphics::Driver d(m);
    graphics::GrSetMode(d, 1);
    for (int code = 0; code < 256; ++code) {
      const uint8_t ch = static_cast<uint8_t>(code);
      const int column = code % 64, row = code / 64 * 8;
      graphics::GrText(d, column, row, {0, 15}, &ch, 1);
      for (int r = 0; r < 8; ++r) {
        uint8_t bits = 0;
        for (int x = 0; x < 8; ++x)
          if (graphics::PixelColour(m.video(), column * 8 + x, row + r) == 15)
            bits = static_cast<uint8_t>(bits | (0x80 >> x));
        shapes_[code][r] = bits;
      }
    }
  }

  // What the cells from (column, row) show where `expect` (UTF-8) should
  // stand, each cell read in the pair its letter in `mask` names (the last
  // letter goes on for the rest). Equals `expect` exactly when the screen
  // shows it.
  std::string Read(const platform::VideoMemory& v, int column, int row, std::string_view expect,
                   std::string_view mask, std::initializer_list<Paint> paints) const {
    const model::Text want = model::Cp866(expect);
    std::string out;
    for (int i = 0; i < want.length; ++i) {
      const char letter = i < static_cast<int>(mask.size()) ? mask[i] : mask.back();
      const Paint* paint = nullptr;
      for (const Paint& p : paints)
        if (p.letter == letter) paint = &p;
      if (!paint) return out + "<no pair for mask letter at " + std::to_string(i) + ">";
      out += Cell(v, column + i, row, want.at(i), paint->pair);
    }
    return out;
  }

  // Colour numbers of the 8x8 cell, row by row.
  static std::array<std::array<int, 8>, 8> Pixels(const platform::VideoMemory& v, int column,
                                                  int row) {
    std::array<std::array<int, 8>, 8> px{};
    for (int r = 0; r < 8; ++r)
      for (int x = 0; x < 8; ++x) px[r][x] = graphics::PixelColour(v, column * 8 + x, row + r);
    return px;
  }

 private:
  std::string Cell(const platform::VideoMemory& v, int column, int row, uint8_t expected,
                   model::ColourPair pair) const {
    const auto px = Pixels(v, column, row);
    const int paper = pair.background & 15, ink = pair.foreground & 15;
    std::array<uint8_t, 8> shape{};
    for (int r = 0; r < 8; ++r)
      for (int x = 0; x < 8; ++x) {
        if (px[r][x] == ink && ink != paper)
          shape[r] = static_cast<uint8_t>(shape[r] | (0x80 >> x));
        else if (px[r][x] != paper)
          return "?";  // not drawn in these colours
      }
    if (shape == shapes_[expected]) return Utf8(expected);
    for (int code : Order())
      if (shape == shapes_[code]) return Utf8(static_cast<uint8_t>(code));
    return "?";
  }
  // Blank reads as a space, not as character 0.
  static std::array<int, 256> Order() {
    std::array<int, 256> order{};
    for (int i = 0; i < 256; ++i) order[i] = (i + 0x20) & 0xFF;
    return order;
  }

  std::array<std::array<uint8_t, 8>, 256> shapes_{};
};

inline const TextReader& Reader() {
  static const TextReader reader;
  return reader;
}

// The running editor.
struct Editor {
  platform::Machine m;
  Program p{m};

  explicit Editor(bool monochrome = false) {
    if (monochrome)
      m.SetBdaWord(platform::bda::kEquipment, m.BdaWord(platform::bda::kEquipment) | 0x30);
    shell::StartUp(p);
  }

  model::EditorState& e() { return p.editor; }
  const model::Colours& c() const { return p.colours; }
  int Pixel(int x, int y) { return graphics::PixelColour(m.video(), x, y); }

  // Runs the script from now until its end.
  void Run(const std::string& text) {
    std::string error;
    EXPECT_TRUE(sim::Drive(m, text, [&] { shell::RunPass(p); }, error)) << error;
  }

  // Keys by name, each tapped; "^Name" is tapped with Ctrl held.
  void Keys(std::initializer_list<std::string_view> keys) {
    std::string script;
    for (std::string_view k : keys) {
      if (k.starts_with("^"))
        script += "press LCtrl\ntap " + std::string(k.substr(1)) + "\nrelease LCtrl\n";
      else
        script += "tap " + std::string(k) + "\n";
    }
    Run(script + "wait 30\n");
  }

  std::string Read(int column, int row, std::string_view expect, std::string_view mask,
                   std::initializer_list<Paint> paints) {
    return Reader().Read(m.video(), column, row, expect, mask, paints);
  }
  // The line's own pairs: L caption, V value.
  std::string ReadLine(int column, int row, std::string_view expect, std::string_view mask) {
    return Read(column, row, expect, mask, {{'L', c().LabelColours}, {'V', c().ValueColours}});
  }

  // A melody of notes built as entering them does, the cursor on the last.
  void Build(const std::vector<model::NoteCell>& notes) {
    for (const model::NoteCell& n : notes) score::StoreNote(p, n);
    model::LoadCursorNote(p.editor, *p.image);
    ui::ShowNoteLine(p);
  }

  // Fills the cells of a row with something no drawing of the editor
  // leaves, so that a cell a drawing misses shows.
  void Soil(int row, int first = 0, int last = 79) {
    const model::Text w = model::Cp866(std::string(80, 'W'));
    graphics::GrText(p.graphics, first, row, {5, 6},
                     reinterpret_cast<const uint8_t*>(w.chars.data()),
                     static_cast<std::size_t>(last - first + 1));
  }
};

}  // namespace editor_screen
