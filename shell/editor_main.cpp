#include "commands.h"
#include "entry.h"
#include "files.h"
#include "graphics.h"
#include "help.h"
#include "playback.h"
#include "print.h"
#include "program.h"
#include "scan_codes.h"
#include "score.h"
#include "shell.h"
#include "ui.h"

namespace shell {

namespace {

using keyboard::AltHeld;
using keyboard::CtrlHeld;
using keyboard::ShiftHeld;
namespace ascii = platform::ascii;
namespace ext = platform::ext;

constexpr uint16_t kPrintBandBytes = 640;

// Ctrl+Break and Ctrl+C must never end the editor.
void IgnoreBreak(void*) {}
constexpr platform::Vector kIgnoreBreak{&IgnoreBreak, nullptr};

platform::Vector OurKeyboardHook(Program& p) {
  return {&entry::KeyboardHook, &p};
}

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
    case ext::kF1: help::HelpViewer(p, p.help.HelpTopic); break;
    case ext::kF2: files::SaveMelody(p); break;
    case ext::kF3: files::LoadMelody(p); break;
    case ext::kF4: playback::RunTo(p); break;
    case ext::kF5: commands::NextTrait(p); break;
    case ext::kF6: commands::SetTraitTimbre(p); break;
    case ext::kF7: commands::NextTimbre(p); break;
    case ext::kF8: playback::Step(p); break;
    case ext::kF9: playback::RunFrom(p); break;
    case ext::kF10: QuitEditor(p); break;
    case ext::kHome: commands::CursorHome(p); break;
    case ext::kUp: commands::CursorUp(p); break;
    case ext::kPgUp: commands::PageUp(p); break;
    case ext::kLeft: commands::CursorLeft(p); break;
    case ext::kRight: commands::CursorRight(p); break;
    case ext::kEnd: commands::CursorEnd(p); break;
    case ext::kDown: commands::CursorDown(p); break;
    case ext::kPgDn: commands::PageDown(p); break;
    case ext::kIns: commands::ToggleInsert(p); break;
    case ext::kDel: commands::DeleteAfterCursor(p); break;
    case ext::kCtrlF1: help::HelpViewer(p, help::kCorrectionsPage); break;
    case ext::kCtrlF2: print::PrintScore(p); break;
    case ext::kCtrlF3:
      if (p.editor.NoteCount > 0) commands::Clear(p);
      break;
    case ext::kCtrlF4: files::MakeComFile(p); break;
    case ext::kCtrlF9: playback::Run(p); break;
    case ext::kAltF1: help::HelpViewer(p, help::kBlocksPage); break;
    case ext::kAltF2: files::WriteBlock(p); break;
    case ext::kAltF3: files::ReadBlock(p); break;
    case ext::kAltF4: commands::BlockBegin(p); break;
    case ext::kAltF5: commands::BlockEnd(p); break;
    case ext::kAltF6: commands::BlockTraitTimbre(p); break;
    case ext::kAltF7: commands::BlockHideShow(p); break;
    case ext::kAltF8: commands::BlockCopy(p); break;
    case ext::kAltF9: playback::RunBlock(p); break;
    case ext::kAltF10: commands::BlockDelete(p); break;
    case ext::kCtrlLeft: commands::Shorter(p); break;
    case ext::kCtrlRight: commands::Longer(p); break;
    case ext::kCtrlEnd: commands::CursorBottomLine(p); break;
    case ext::kCtrlPgDn: commands::CursorLast(p); break;
    case ext::kCtrlHome: commands::CursorTopLine(p); break;
    case ext::kCtrlPgUp: commands::CursorFirst(p); break;
    case ext::kCtrlUp: commands::Higher(p); break;
    case ext::kCtrlGrayMinus: commands::MarkSlower(p); break;
    case ext::kCtrlGrayPlus: commands::MarkFaster(p); break;
    case ext::kCtrlDown: commands::Lower(p); break;
    case ext::kAltBackspace: commands::Undo(p); break;
    case ext::kAltShiftBackspace: commands::Redo(p); break;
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
    case ascii::kBackspace: commands::DeleteAtCursor(p); break;
    case ascii::kCtrlG: commands::DeleteAfterCursor(p); break;
    case ascii::kCtrlZ: commands::Undo(p); break;
    default: break;
  }
}

// Step 1 of a pass: the oldest entered note goes into the melody.
// Returns whether it was a later part of the hold stored before it.
bool StoreQueuedNote(Program& p) {
  model::NoteCell cell;
  bool continues = false;
  {
    platform::InterruptsOff off(p.machine);
    cell = entry::TakeOldestNote(p.entry.queue, &continues);
  }
  model::EditorState& e = p.editor;
  const int count = e.NoteCount;
  e.EffectiveTrait = HeldTrait(p);
  // In replace mode a long hold replaces the cursor note with its first
  // part; the rest of it goes in after, or it would overwrite that part.
  const bool insert = e.InsertMode || continues;
  if (insert) {
    score::InsertNote(p, cell);
  } else {
    score::StoreNote(p, cell);
  }
  // A full melody drops the note and stays as it was.
  const bool stored = e.NoteCount > count || !insert;
  if (stored) e.Modified = true;
  score::ShowNote(p, e.Cursor);
  keyboard::FlushKeyboard(p.machine, p.keyboard);
  model::LoadCursorNote(e, *p.image);
  ui::ShowNoteLine(p);
  return continues;
}

// Whatever the command changed is one step of the history; a command that
// changed nothing makes none.
void CommitToHistory(Program& p, bool continues) {
  undo::Commit(p.history, p.editor, *p.image, continues);
  if (p.files.Stored) undo::MarkClean(p.history);
  p.files.Stored = false;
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
  undo::Reset(p.history, e, *p.image);

  ui::ShowBar(p, ui::kMainMenu);
  ui::ShowOctave(p, true);
  ui::ShowNoteLine(p);

  p.files.MelodyFileName.clear();
  p.files.BlockFileName.clear();
  p.files.ProvenMelodyName.clear();
  p.files.ProvenBlockName.clear();
  keyboard::FlushKeyboard(m, p.keyboard);

  m.SetVector(platform::vec::kKeyboard, OurKeyboardHook(p));

  p.mouse = {};
  p.MainLoopActive = true;
  p.MouseNoteHeld = p.PianoKeyHeld = p.InHelp = false;

  p.mouse.MousePresent = graphics::GrMouseInstall(p.graphics, &entry::MouseRoutine, &p) == 0xFFFF;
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
    const bool continues = StoreQueuedNote(p);
    CommitToHistory(p, continues);
    return;
  }
  if (key_waiting && !p.MouseNoteHeld && !p.PianoKeyHeld) {
    Dispatch(p, keyboard::ReadKey(m, p.keyboard));
    CommitToHistory(p, false);
    model::LoadCursorNote(p.editor, *p.image);
    ui::ShowNoteLine(p);
  } else if (!p.MouseNoteHeld && !p.PianoKeyHeld) {
    // Only between keys, as a key would be taken.
    if (const auto request = m.TakeRequest()) {
      if (request->kind == platform::HostRequest::kLoadMelody)
        files::OpenMelody(p, request->dos_name);
      else
        files::OpenMelodyBytes(p, request->bytes);
      CommitToHistory(p, false);
      model::LoadCursorNote(p.editor, *p.image);
      ui::ShowNoteLine(p);
    }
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
