// The editor as editor-level tests use it: started fresh for each test,
// driven by key scripts pass by pass, its files and its screen text read
// back.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "platform.h"
#include "program.h"
#include "sim.h"

namespace editor_harness {

struct Options {
  bool temp_dir = false;  // drive C: a new directory of its own, removed after
  bool mono = false;      // a monochrome display
  bool mouse = false;     // a mouse driver loaded
};

// One letter of a colour mask and the pair it stands for.
struct Paint {
  char letter;
  model::ColourPair pair;
};

// The UTF-8 of a CP866 code, for readable failure messages.
std::string Utf8(uint8_t code);

// Reads text cells of the screen. Latin and Cyrillic letters can share a
// shape, so a cell is first matched against the character expected there;
// only a cell that does not show it is read as whatever it does show.
class TextReader {
 public:
  TextReader();

  // What the cells from (column, row) show where `expect` (UTF-8) should
  // stand, each cell read in the pair its letter in `mask` names (the last
  // letter goes on for the rest). Equals `expect` exactly when the screen
  // shows it.
  std::string Read(const platform::VideoMemory& v, int column, int row, std::string_view expect,
                   std::string_view mask, std::initializer_list<Paint> paints) const;

  // Colour numbers of the 8x8 cell, row by row.
  static std::array<std::array<int, 8>, 8> Pixels(const platform::VideoMemory& v, int column,
                                                  int row);

 private:
  std::string Cell(const platform::VideoMemory& v, int column, int row, uint8_t expected,
                   model::ColourPair pair) const;

  std::array<std::array<uint8_t, 8>, 256> shapes_{};
};

// Built once: every editor's screen is read with the same font.
const TextReader& Reader();

// A moment (ms from a Run's start) shortly before the end of `script`,
// whose last step is a wait: for a probe of what the script left on screen.
uint64_t NearEnd(const std::string& script);

// The running editor, after start-up.
struct Editor {
  std::filesystem::path dir;  // drive C: with Options::temp_dir; empty: the current directory
  platform::Machine m;
  Program p{m};
  // Probes for the next Run, added with At.
  std::vector<sim::Probe> probes;
  // One pass of the program's loop; the main loop's when empty.
  std::function<void()> pass;

  explicit Editor(Options options = {});
  ~Editor();

  model::EditorState& e() { return p.editor; }
  const model::Colours& c() const { return p.colours; }

  // `look` runs `ms` after the next Run starts.
  void At(int ms, std::function<void()> look);
  // Runs a key script from now until its end, with the probes given and
  // those from At; true if the editor quit on its own.
  bool Run(const std::string& script, std::vector<sim::Probe> more = {});
  // Keys by name, each tapped; "^Name" is tapped with Ctrl held.
  void Keys(std::initializer_list<std::string_view> keys);

  // The bytes of a file on drive C:, "" if there is none.
  std::string File(const std::string& name) const;

  // A melody of notes built as entering them does, the cursor on the last.
  void Build(const std::vector<model::NoteCell>& notes);

  std::string Read(int column, int row, std::string_view expect, std::string_view mask,
                   std::initializer_list<Paint> paints);
  // The status lines' own pairs: L caption, V value.
  std::string ReadLine(int column, int row, std::string_view expect, std::string_view mask);
};

}  // namespace editor_harness
