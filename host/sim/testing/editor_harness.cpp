/*
 * Runs the editor inside a test and reads its screen back as text. An Editor sets up a machine,
 * starts the program on it and feeds it scripts through sim::Drive, with probes queued by At for
 * the next Run. TextReader works from pixels: it first learns the shape of all 256 characters by
 * drawing them, then matches each screen cell against those shapes in the colours the test
 * expects. Text comes back as UTF-8, so that a mismatch can be read in the test's output.
 */
#include "editor_harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "entry.h"
#include "graphics.h"
#include "score.h"
#include "shell.h"
#include "ui.h"

namespace editor_harness {

std::string Utf8(uint8_t code) {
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
  // Code page 866 keeps its Cyrillic letters in two runs with line-drawing shapes between them,
  // while Unicode has them in one. So 0x80 gives U+0410, bytes D0 90, and 0xAF gives U+043F; 0xE0
  // carries on at U+0440.
  if (code >= 0x80 && code <= 0xAF) return encode(0x0410 + (code - 0x80));
  if (code >= 0xE0 && code <= 0xEF) return encode(0x0440 + (code - 0xE0));
  switch (code) {
    case 0xB3: return encode(0x2502);
    case 0xD9: return encode(0x2518);
    case 0xDA: return encode(0x250C);
    case 0xC4: return encode(0x2500);
    case 0x11: return encode(0x25C4);
    case 0x18: return encode(0x2191);
    case 0x19: return encode(0x2193);
    case 0x1A: return encode(0x2192);
    case 0x1B: return encode(0x2190);
    default: return "\xC2\xB7";  // a shape the messages have no letter for
  }
}

// ---------------------------------------------------------------- TextReader

TextReader::TextReader() {
  // Learns the font from the editor's own drawing code on a scratch machine. The characters stand
  // 64 to a line, so code 65 lands in column 1 at pixel row 8. In each shape byte the leftmost
  // pixel is the top bit.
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

std::string TextReader::Read(const platform::VideoMemory& v, int column, int row,
                             std::string_view expect, std::string_view mask,
                             std::initializer_list<Paint> paints) const {
  const model::Text want = model::Cp866(expect);
  std::string out;
  for (int i = 0; i < want.length; ++i) {
    // A mask shorter than the text repeats its last letter: "LLV" paints the first two cells as L
    // and all the rest as V. The mask may be empty only if the text is.
    const char letter = i < static_cast<int>(mask.size()) ? mask[i] : mask.back();
    const Paint* paint = nullptr;
    for (const Paint& p : paints)
      if (p.letter == letter) paint = &p;
    // The message goes into the result, so a comparison with the expected text fails and shows
    // where the mask went wrong.
    if (!paint) return out + "<no pair for mask letter at " + std::to_string(i) + ">";
    out += Cell(v, column + i, row, want.at(i), paint->pair);
  }
  return out;
}

std::array<std::array<int, 8>, 8> TextReader::Pixels(const platform::VideoMemory& v, int column,
                                                     int row) {
  std::array<std::array<int, 8>, 8> px{};
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < 8; ++x) px[r][x] = graphics::PixelColour(v, column * 8 + x, row + r);
  return px;
}

std::string TextReader::Cell(const platform::VideoMemory& v, int column, int row, uint8_t expected,
                             model::ColourPair pair) const {
  const auto px = Pixels(v, column, row);
  const int paper = pair.background & 15, ink = pair.foreground & 15;
  std::array<uint8_t, 8> shape{};
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < 8; ++x) {
      // When ink and paper are the same colour nothing counts as ink, so hidden text reads as
      // blank. A pixel of any third colour makes the whole cell "?".
      if (px[r][x] == ink && ink != paper)
        shape[r] = static_cast<uint8_t>(shape[r] | (0x80 >> x));
      else if (px[r][x] != paper)
        return "?";  // not drawn in these colours
    }
  // The expected code is tried first because two codes can share one shape, as Latin and Cyrillic
  // capitals may; a plain search could return the wrong one of the two.
  if (shape == shapes_[expected]) return Utf8(expected);
  // Blank reads as a space, not as character 0.
  for (int i = 0; i < 256; ++i) {
    // The search starts at 0x20, runs up to 0xFF and wraps round to 0 through 0x1F.
    const int code = (i + 0x20) & 0xFF;
    if (shape == shapes_[code]) return Utf8(static_cast<uint8_t>(code));
  }
  return "?";
}

const TextReader& Reader() {
  static const TextReader reader;
  return reader;
}

// ---------------------------------------------------------------- Editor

namespace {

// A new directory named after the running test, so that one left behind
// tells where it came from.
std::filesystem::path MakeTempDir() {
  std::string test = "editor";
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    test = std::string(info->test_suite_name()) + "." + info->name();
  std::replace(test.begin(), test.end(), '/', '-');  // parameterised tests
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("sonatrix-" + test + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
  if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), pattern);
  return pattern;
}

}  // namespace

Editor::Editor(Options options) {
  if (options.temp_dir) {
    dir = MakeTempDir();
    m.set_dos_root(dir);
  }
  if (options.mono)
    m.SetBdaWord(platform::bda::kEquipment, m.BdaWord(platform::bda::kEquipment) | 0x30);
  if (options.mouse) m.LoadMouseDriver();
  // The drive, display type and mouse are set up before this, so the program finds them when it
  // starts.
  shell::StartUp(p);
}

Editor::~Editor() {
  std::error_code ignored;
  // The error code keeps remove_all from throwing out of the destructor.
  if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

void Editor::At(int ms, std::function<void()> look) {
  probes.push_back({static_cast<uint64_t>(ms), std::move(look)});
}

bool Editor::Run(const std::string& script, std::vector<sim::Probe> more) {
  // Queued probes are moved out and cleared, so they serve one Run only. Their times count from
  // the start of that Run.
  for (sim::Probe& probe : probes) more.push_back(std::move(probe));
  probes.clear();
  std::string error;
  const auto main_loop = [this] { shell::RunPass(p); };
  EXPECT_TRUE(sim::Drive(m, script, pass ? pass : main_loop, error, std::move(more))) << error;
  // Quit gives the keyboard vector back; the script's end leaves it.
  return m.GetVector(platform::vec::kKeyboard) != platform::Vector{&entry::KeyboardHook, &p};
}

void Editor::Keys(std::initializer_list<std::string_view> keys) {
  std::string script;
  for (std::string_view k : keys) {
    if (k.starts_with("^"))
      script += "press LCtrl\ntap " + std::string(k.substr(1)) + "\nrelease LCtrl\n";
    else
      script += "tap " + std::string(k) + "\n";
  }
  // The extra wait puts End 60 ms after the last key is let go, which leaves the editor passes in
  // which to act on it.
  Run(script + "wait 30\n");
}

// A missing file reads as an empty string, just like an empty one.
std::string Editor::File(const std::string& name) const {
  std::ifstream in(dir / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Editor::Build(const std::vector<model::NoteCell>& notes) {
  for (const model::NoteCell& n : notes) score::StoreNote(p, n);
  // The notes are stored directly, without key presses, so the note under the cursor and the note
  // line have to be brought up to date by hand.
  model::LoadCursorNote(p.editor, *p.image);
  ui::ShowNoteLine(p);
}

std::string Editor::Read(int column, int row, std::string_view expect, std::string_view mask,
                         std::initializer_list<Paint> paints) {
  return Reader().Read(m.video(), column, row, expect, mask, paints);
}

std::string Editor::ReadLine(int column, int row, std::string_view expect, std::string_view mask) {
  return Read(column, row, expect, mask, {{'L', c().LabelColours}, {'V', c().ValueColours}});
}

uint64_t NearEnd(const std::string& script) {
  sim::Script parsed;
  std::string error;
  EXPECT_TRUE(sim::ParseScript(script, parsed, error)) << error;
  // End is the last event, so its clock is the script's length. Stepping back 20 ms puts a probe
  // just before the program is stopped: a script of "wait 1000" gives 980. The subtraction is
  // unsigned, so the script must last at least 20 ms.
  return parsed.events.back().clock * 1000 / platform::kPitHz - 20;
}

}  // namespace editor_harness
