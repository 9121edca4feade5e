// The one context of the running editor: every record the program keeps,
// owned here and passed by reference, so a test can build a fresh one. Only
// records live here; what works on them lives in the modules above.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics.h"
#include "keyboard.h"
#include "model.h"
#include "music_driver.h"
#include "platform.h"
#include "undo.h"

namespace entry {

inline constexpr int kQueueSize = 30;

// Entered notes waiting for the main loop, oldest first.
struct NoteQueue {
  std::array<model::NoteCell, kQueueSize> entries{};
  // The entry is a later part of the hold queued before it.
  std::array<bool, kQueueSize> continues{};
  int count = 0;
};

// What the keyboard hook keeps between interrupts.
struct HookState {
  uint8_t HeldScanCode = 0;
  uint8_t SoundingPitch = 0;
  uint32_t PressTime = 0;
  NoteQueue queue;
};

struct MouseState {
  int PointerX = 0, PointerY = 0;
  bool LeftDown = false, RightDown = false;
  bool LeftWasDown = false, RightWasDown = false;
  bool MousePresent = false;
  bool PointerShown = false;  // the pointer picture is to be drawn
  bool CursorMode = false;
  int SavedPointerX = 0, SavedPointerY = 0;
  bool ButtonsBusy = false;
  bool AltMenuChoice = false;  // false Alt, true Ctrl
  bool ChoiceAtPress = false;
  bool EscArmed = false;
};

}  // namespace entry

namespace ui {

// The shared text position: column in 8-pixel cells, top pixel row.
struct TextPos {
  int16_t column = 0;
  int16_t row = 0;
};

// Where each item of the last menu drawn begins and which key it stands for.
struct MenuEntry {
  int16_t column = 0;
  uint8_t code = 0;
};

inline constexpr uint8_t kNoBar = 0xFF;

struct UiState {
  TextPos pos;
  int16_t trait_column = 14;  // where the modes line's trait value starts
  // The trait last written into that field, and the video generation right
  // after it was written.
  uint8_t trait_shown = 0xFF;
  uint64_t trait_drawn_at = 0;
  uint8_t bar_kind = kNoBar;  // the bar now shown
  std::array<MenuEntry, 11> MenuHitTable{};
};

}  // namespace ui

namespace files {

inline constexpr std::size_t kNameLength = 79;

// The dialog variables, one instance each.
struct FileState {
  std::string FileName;
  std::string MelodyFileName;
  std::string BlockFileName;
  // The last names this session saved to, loaded from or chose to save
  // over: a save under the remembered name needs no question only when it
  // is one of these, not a name that was only tried.
  std::string ProvenMelodyName;
  std::string ProvenBlockName;
  // A save or load of the melody has just succeeded: the undo history's
  // present is what a file now holds.
  bool Stored = false;
  std::string SplitDir, SplitName, SplitExt;
  bool Cancelled = false;
  uint16_t IoCode = 0;
  int16_t BoxBottom = 174;  // the bottom row of every box
  // The open box: its saved screen area (none if memory was short), its
  // left column.
  uint8_t* box_saved = nullptr;
  int box_x0 = 0;
};

}  // namespace files

namespace help {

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

}  // namespace help

// Exit hooks may refer to it: it must outlive the program's exit hooks.
struct Program {
  explicit Program(platform::Machine& m) : machine(m), driver(m) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  platform::Machine& machine;
  musicdrv::Driver driver;
  graphics::Driver graphics{machine};

  model::EditorState editor;
  // Allocated once at start-up, kept until the program ends.
  std::unique_ptr<model::MelodyImage> image;
  undo::History history;
  std::vector<uint8_t> band_buffer;

  keyboard::KeyboardUnit keyboard;
  entry::HookState entry;
  entry::MouseState mouse;
  ui::UiState ui;
  files::FileState files;
  help::HelpState help;

  // 1 colour display, 2 monochrome, as the adapter reported at start-up.
  int adapter_kind = 1;
  model::Colours colours = model::kColourDisplay;

  // Shared single-byte flags, read by the interrupt-time handlers.
  bool MainLoopActive = false;
  bool PianoKeyHeld = false;
  bool MouseNoteHeld = false;
  bool InHelp = false;

  // The vectors start-up takes over and Quit gives back.
  platform::Vector saved_keyboard_vector;
  platform::Vector saved_break_vector;
};

// A modal state for a scope: the keyboard hook and the mouse leave the main
// loop's keys alone meanwhile. Nested states give back what they found, so a
// dialog inside a dialog keeps the outer one modal.
class ModalState {
 public:
  explicit ModalState(Program& p) : p_(p), was_(p.MainLoopActive) { p.MainLoopActive = false; }
  ~ModalState() { p_.MainLoopActive = was_; }
  ModalState(const ModalState&) = delete;
  ModalState& operator=(const ModalState&) = delete;

 private:
  Program& p_;
  bool was_;
};
