#include "graphics.h"
#include "program.h"
#include "score.h"
#include "shell.h"

namespace shell {

namespace {

using keyboard::AltHeld;
using keyboard::CtrlHeld;
using keyboard::ShiftHeld;

constexpr uint16_t kPrintBandBytes = 640;

// Ctrl+Break and Ctrl+C must never end the editor.
void IgnoreBreak(void*) {}
constexpr platform::Vector kIgnoreBreak{&IgnoreBreak, nullptr};

void ChangeOctave(Program& p, int delta) {
  const int octave = std::min(5, std::max(1, p.editor.InputOctave + delta));
  if (octave == p.editor.InputOctave) return;
  p.editor.InputOctave = static_cast<uint8_t>(octave);
}

void InitialTempoKey(Program& p, int delta) {
  SetTempoStep(p, delta);
  p.editor.Modified = true;  // even when the tempo was already at an end
}

void DispatchExtended(Program& p, uint8_t code) {
  switch (code) {
    case 68:  // F10
      QuitEditor(p);
      break;
    default:
      // Help 59, 94, 104; files 60, 61, 105, 106, 97; playback 62, 66, 67,
      // 102, 112; editing 63-65, 71-83, 115-119, 132, 141-145; printing 95;
      // clear 96; blocks 107-111, 113. Every other code is read and ignored.
      break;
  }
}

void Dispatch(Program& p, uint8_t ch) {
  switch (ch) {
    case 0:
      DispatchExtended(p, keyboard::ReadKey(p.machine, p.keyboard));
      break;
    case 'Z':
    case 'z':
      ChangeOctave(p, -1);
      break;
    case 'X':
    case 'x':
      ChangeOctave(p, +1);
      break;
    case '+':
      InitialTempoKey(p, +1);
      break;
    case '-':
      InitialTempoKey(p, -1);
      break;
    default:
      // Backspace 8 and Ctrl+G 7 delete notes; every other key is ignored.
      break;
  }
}

}  // namespace

void SetTempoStep(Program& p, int delta) {
  model::ApplyTempoStep(p.editor, *p.image, delta);
  // Key holds are timed in the ticks of the selected melody's tempo.
  musicdrv::SetMusic(p.driver, p.image->bytes.data());
}

void StartUp(Program& p) {
  platform::Machine& m = p.machine;
  musicdrv::OpenForHost(p.driver);
  p.PianoKeyHeld = false;
  musicdrv::Nosound(p.driver);

  p.saved_keyboard_vector = m.GetVector(platform::vec::kKeyboard);
  p.saved_break_vector = m.GetVector(platform::vec::kCtrlBreak);
  m.SetVector(platform::vec::kCtrlBreak, kIgnoreBreak);
  // Whatever way the program ends, the vectors must not be left pointing
  // into it. Quit puts them back itself; this catches every other way out.
  m.AddExitHook([&m, saved = p.saved_break_vector] {
    if (m.GetVector(platform::vec::kCtrlBreak) == kIgnoreBreak)
      m.SetVector(platform::vec::kCtrlBreak, saved);
  });

  p.image = std::make_unique<model::MelodyImage>();
  p.band_buffer.assign(kPrintBandBytes, 0);

  p.adapter_kind = graphics::GrSetMode(p.graphics, 1);
  p.colours = p.adapter_kind == graphics::kMonochromeAdapter ? model::kMonochromeDisplay
                                                              : model::kColourDisplay;
  graphics::GrSetColour(p.graphics, 15);
  graphics::GrFrame(p.graphics, 0, 10, 639, 254);

  model::EditorState& e = p.editor;
  e.Cursor = 0;
  e.TopNote = 1;
  e.NoteCount = 0;
  e.CurrentTrait = e.EffectiveTrait = e.NoteTrait = 0;
  e.CurrentTimbre = 0;
  e.InitialTempo = 90;
  e.InsertMode = true;
  e.InputOctave = 3;
  SetTempoStep(p, 0);
  score::ResetScore(p);

  e.BlockBegin = e.BlockEnd = 0;
  e.BlockShown = false;
  e.Cursor = 0;
  e.Modified = false;

  keyboard::FlushKeyboard(m, p.keyboard);

  p.MainLoopActive = true;
  p.MouseNoteHeld = p.PianoKeyHeld = p.InHelp = false;
}

void RunPass(Program& p) {
  platform::Machine& m = p.machine;
  // Input reaches the machine only at poll points, so every pass polls,
  // even while a held note keeps the keys unread.
  const bool key_waiting = keyboard::KeyPressed(m, p.keyboard);
  if (key_waiting && !p.MouseNoteHeld && !p.PianoKeyHeld) {
    Dispatch(p, keyboard::ReadKey(m, p.keyboard));
    model::LoadCursorNote(p.editor, *p.image);
  }
  model::EditorState& e = p.editor;
  e.EffectiveTrait = CtrlHeld(m) ? 2 : AltHeld(m) ? 1 : ShiftHeld(m) ? 0 : e.CurrentTrait;
}

void QuitEditor(Program& p) {
  platform::Machine& m = p.machine;
  p.MainLoopActive = false;
  m.SetVector(platform::vec::kKeyboard, p.saved_keyboard_vector);
  graphics::GrSetMode(p.graphics, 0);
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
