#include "commands.h"
#include "entry.h"
#include "files.h"
#include "graphics.h"
#include "help.h"
#include "playback.h"
#include "print.h"
#include "program.h"
#include "score.h"
#include "shell.h"
#include "ui.h"

namespace shell {

namespace {

using keyboard::AltHeld;
using keyboard::CtrlHeld;
using keyboard::ShiftHeld;

constexpr uint16_t kPrintBandBytes = 640;

// Ctrl+Break and Ctrl+C must never end the editor.
void IgnoreBreak(void*) {}
constexpr platform::Vector kIgnoreBreak{&IgnoreBreak, nullptr};

platform::Vector OurKeyboardHook(Program& p) { return {&entry::KeyboardHook, &p}; }

uint8_t HeldTrait(Program& p) {
  platform::Machine& m = p.machine;
  return CtrlHeld(m) ? 2 : AltHeld(m) ? 1 : ShiftHeld(m) ? 0 : p.editor.CurrentTrait;
}

void ChangeOctave(Program& p, int delta) {
  const int octave = std::min(5, std::max(1, p.editor.InputOctave + delta));
  if (octave == p.editor.InputOctave) return;
  ui::ShowOctave(p, false);
  p.editor.InputOctave = static_cast<uint8_t>(octave);
  ui::ShowOctave(p, true);
  ui::ShowModesLine(p);
}

void InitialTempoKey(Program& p, int delta) {
  score::SetTempoStep(p, delta);
  p.editor.Modified = true;  // even when the tempo was already at an end
}

void DispatchExtended(Program& p, uint8_t code) {
  switch (code) {
    case 59: help::HelpViewer(p, p.help.HelpTopic); break;  // F1
    case 60: files::SaveMelody(p); break;         // F2
    case 61: files::LoadMelody(p); break;         // F3
    case 62: playback::RunTo(p); break;           // F4
    case 63: commands::NextTrait(p); break;       // F5
    case 64: commands::SetTraitTimbre(p); break;  // F6
    case 65: commands::NextTimbre(p); break;      // F7
    case 66: playback::Step(p); break;            // F8
    case 67: playback::RunFrom(p); break;         // F9
    case 68: QuitEditor(p); break;                // F10
    case 71: commands::CursorHome(p); break;
    case 72: commands::CursorUp(p); break;
    case 73: commands::PageUp(p); break;
    case 75: commands::CursorLeft(p); break;
    case 77: commands::CursorRight(p); break;
    case 79: commands::CursorEnd(p); break;
    case 80: commands::CursorDown(p); break;
    case 81: commands::PageDown(p); break;
    case 82: commands::ToggleInsert(p); break;
    case 83: commands::DeleteAfterCursor(p); break;
    case 94: help::HelpViewer(p, 10); break;  // Ctrl+F1
    case 95: print::PrintScore(p); break;      // Ctrl+F2
    case 96:  // Ctrl+F3
      if (p.editor.NoteCount > 0) commands::Clear(p);
      break;
    case 97: files::MakeComFile(p); break;   // Ctrl+F4
    case 102: playback::Run(p); break;       // Ctrl+F9
    case 104: help::HelpViewer(p, 9); break;         // Alt+F1
    case 105: files::WriteBlock(p); break;           // Alt+F2
    case 106: files::ReadBlock(p); break;            // Alt+F3
    case 107: commands::BlockBegin(p); break;        // Alt+F4
    case 108: commands::BlockEnd(p); break;          // Alt+F5
    case 109: commands::BlockTraitTimbre(p); break;  // Alt+F6
    case 110: commands::BlockHideShow(p); break;     // Alt+F7
    case 111: commands::BlockCopy(p); break;         // Alt+F8
    case 112: playback::RunBlock(p); break;          // Alt+F9
    case 113: commands::BlockDelete(p); break;       // Alt+F10
    case 115: commands::Shorter(p); break;
    case 116: commands::Longer(p); break;
    case 117: commands::CursorBottomLine(p); break;
    case 118: commands::CursorLast(p); break;
    case 119: commands::CursorTopLine(p); break;
    case 132: commands::CursorFirst(p); break;
    case 141: commands::Higher(p); break;
    case 142: commands::MarkSlower(p); break;
    case 144: commands::MarkFaster(p); break;
    case 145: commands::Lower(p); break;
    default:  // every other code is read and ignored
      break;
  }
}

void Dispatch(Program& p, uint8_t ch) {
  switch (ch) {
    case 0: DispatchExtended(p, keyboard::ReadKey(p.machine, p.keyboard)); break;
    case 'Z':
    case 'z': ChangeOctave(p, -1); break;
    case 'X':
    case 'x': ChangeOctave(p, +1); break;
    case '+': InitialTempoKey(p, +1); break;
    case '-': InitialTempoKey(p, -1); break;
    case 8: commands::DeleteAtCursor(p); break;     // Backspace
    case 7: commands::DeleteAfterCursor(p); break;  // Ctrl+G
    default: break;
  }
}

// Step 1 of a pass: the oldest entered note goes into the melody.
void StoreQueuedNote(Program& p) {
  model::NoteCell cell;
  {
    platform::InterruptsOff off(p.machine);
    cell = entry::TakeOldestNote(p.entry.queue);
  }
  model::EditorState& e = p.editor;
  const int count = e.NoteCount;
  e.EffectiveTrait = HeldTrait(p);
  score::StoreNote(p, cell);
  // A full melody drops the note and stays as it was.
  const bool stored = e.NoteCount > count || !e.InsertMode;
  if (stored) e.Modified = true;
  score::ShowNote(p, e.Cursor);
  keyboard::FlushKeyboard(p.machine, p.keyboard);
  model::LoadCursorNote(e, *p.image);
  ui::ShowNoteLine(p);
}

}  // namespace

void StartUp(Program& p) {
  platform::Machine& m = p.machine;
  musicdrv::OpenForHost(p.driver);
  p.entry = {};
  musicdrv::Nosound(p.driver);

  p.saved_keyboard_vector = m.GetVector(platform::vec::kKeyboard);
  p.saved_break_vector = m.GetVector(platform::vec::kCtrlBreak);
  m.SetVector(platform::vec::kCtrlBreak, kIgnoreBreak);
  // Whatever way the program ends, the vectors must not be left pointing
  // into it. Quit puts them back itself; this catches every other way out.
  m.AddExitHook([&m, hook = OurKeyboardHook(p), saved_keyboard = p.saved_keyboard_vector,
                 saved_break = p.saved_break_vector] {
    if (m.GetVector(platform::vec::kKeyboard) == hook)
      m.SetVector(platform::vec::kKeyboard, saved_keyboard);
    if (m.GetVector(platform::vec::kCtrlBreak) == kIgnoreBreak)
      m.SetVector(platform::vec::kCtrlBreak, saved_break);
  });

  help::IndexHelpText(p.help);
  p.image = std::make_unique<model::MelodyImage>();
  p.band_buffer.assign(kPrintBandBytes, 0);

  p.adapter_kind = graphics::GrSetMode(p.graphics, 1);
  p.colours = p.adapter_kind == graphics::kMonochromeAdapter ? model::kMonochromeDisplay
                                                              : model::kColourDisplay;
  graphics::GrSetColour(p.graphics, 15);
  graphics::GrFrame(p.graphics, 0, 10, 639, 254);
  ui::DrawPiano(p);

  model::EditorState& e = p.editor;
  e.Cursor = 0;
  e.TopNote = 1;
  e.NoteCount = 0;
  e.CurrentTrait = e.EffectiveTrait = e.NoteTrait = 0;
  e.CurrentTimbre = 0;
  e.InitialTempo = 90;
  e.InsertMode = true;
  e.InputOctave = 3;
  score::SetTempoStep(p, 0);
  score::ResetScore(p);
  for (int key = 1; key <= 63; ++key) graphics::GrMarkKey(p.graphics, key, p.colours.KeyColours);

  e.Cursor = 0;
  e.Modified = false;

  ui::ShowBar(p, ui::kMainMenu);
  ui::ShowOctave(p, true);
  ui::ShowNoteLine(p);

  p.files.MelodyFileName.clear();
  p.files.BlockFileName.clear();
  keyboard::FlushKeyboard(m, p.keyboard);

  m.SetVector(platform::vec::kKeyboard, OurKeyboardHook(p));

  p.mouse = {};
  p.MainLoopActive = true;
  p.MouseNoteHeld = p.PianoKeyHeld = p.InHelp = false;

  p.mouse.MousePresent =
      graphics::GrMouseInstall(p.graphics, &entry::MouseRoutine, &p) == 0xFFFF;
  p.mouse.PointerShown = p.mouse.MousePresent;
  if (p.mouse.MousePresent) {
    // The mouse driver must not call into a program that has ended.
    m.AddExitHook([&m, &p] {
      if (m.mouse().handler_context == &p.graphics) graphics::GrMouseRemove(p.graphics);
    });
  }
}

void RunPass(Program& p) {
  platform::Machine& m = p.machine;
  // Input reaches the machine only at poll points, so every pass polls,
  // even while a held note keeps the keys unread.
  const bool key_waiting = keyboard::KeyPressed(m, p.keyboard);
  if (p.entry.queue.count > 0) {
    StoreQueuedNote(p);
    return;
  }
  if (key_waiting && !p.MouseNoteHeld && !p.PianoKeyHeld) {
    Dispatch(p, keyboard::ReadKey(m, p.keyboard));
    model::LoadCursorNote(p.editor, *p.image);
    ui::ShowNoteLine(p);
  }
  p.editor.EffectiveTrait = HeldTrait(p);
  ui::ShowTraitField(p);
  const uint8_t wanted = ui::WantedBar(p);
  if (wanted != p.ui.bar_kind) ui::ShowBar(p, wanted);
}

void QuitEditor(Program& p) {
  platform::Machine& m = p.machine;
  ModalState modal(p);
  if (!files::OfferToSave(p)) return;
  graphics::GrMouseRemove(p.graphics);
  m.SetVector(platform::vec::kKeyboard, p.saved_keyboard_vector);
  graphics::GrSetMode(p.graphics, 0);
  graphics::GrMouseRemove(p.graphics);
  m.SetVector(platform::vec::kCtrlBreak, p.saved_break_vector);
  m.EndProgram(0);
}

void EditorMain(platform::Machine& machine) {
  // The program's memory goes last, after every other exit hook has run.
  auto* program = new Program(machine);
  machine.AddExitHook([program] { delete program; });
  StartUp(*program);
  for (;;) RunPass(*program);
}

}  // namespace shell
