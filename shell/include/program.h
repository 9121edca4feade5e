// The one context of the running editor: every record the program keeps,
// owned here and passed by reference, so a test can build a fresh one.
#pragma once

#include <memory>
#include <vector>

#include "entry.h"
#include "files.h"
#include "graphics.h"
#include "help.h"
#include "keyboard.h"
#include "model.h"
#include "music_driver.h"
#include "platform.h"
#include "ui.h"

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
