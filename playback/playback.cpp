#include "playback.h"

#include <algorithm>

#include "entry.h"
#include "graphics.h"
#include "keyboard.h"
#include "score.h"
#include "ui.h"

namespace playback {

namespace {

// The cursor, the note line and the piano follow the sounding note until
// the melody ends or a key stops it.
void Follow(Program& p, int from, int to) {
  model::EditorState& e = p.editor;
  platform::Machine& m = p.machine;
  const int saved_cursor = e.Cursor;
  e.Cursor = score::kNoCursor;
  score::ShowNote(p, saved_cursor);
  musicdrv::RunMusic(p.driver, static_cast<int16_t>(from), static_cast<int16_t>(to));

  // A change of note shows in two passes: the first takes the old one away,
  // the next shows the new one.
  int shown = 0, current = from;
  uint8_t marked = 0;
  bool key = false;
  do {
    e.Cursor = static_cast<int16_t>(current);
    if (shown == 0) {
      model::LoadCursorNote(e, *p.image);
      ui::ShowNoteLine(p);
      shown = current;
      marked = e.NotePitch;
      graphics::GrMarkKey(p.graphics, marked, p.colours.PressedKeyColours);
      score::ShowNote(p, current);
    }
    if (shown != 0 && shown != current) {
      score::ShowNote(p, shown);
      shown = 0;
      graphics::GrMarkKey(p.graphics, marked, p.colours.KeyColours);
    }
    {
      platform::InterruptsOff off(m);
      current = musicdrv::WhereMusic(p.driver);
    }
    key = keyboard::KeyPressed(m, p.keyboard);
  } while (current != 0 && !key);

  graphics::GrMarkKey(p.graphics, marked, p.colours.KeyColours);
  if (key) {
    // The key only stops the melody; it starts no command.
    keyboard::FlushKeyboard(m, p.keyboard);
    musicdrv::HaltMusic(p.driver);
    keyboard::FlushKeyboard(m, p.keyboard);
  } else {
    e.Cursor = static_cast<int16_t>(saved_cursor);
    score::ShowNote(p, shown);
    score::ShowNote(p, to);
  }
  score::ShowNote(p, e.Cursor);

  // Whatever is held now decides the menu and the entry trait, as if it had
  // just been pressed; Shift does not count here.
  if (keyboard::CtrlHeld(m)) {
    ui::ShowBar(p, ui::kCtrlMenu);
    e.EffectiveTrait = 2;
  } else if (keyboard::AltHeld(m)) {
    ui::ShowBar(p, ui::kAltMenu);
    e.EffectiveTrait = 1;
  } else {
    ui::ShowBar(p, ui::kMainMenu);
    e.EffectiveTrait = e.CurrentTrait;
  }
  ui::ShowModesLine(p);
}

}  // namespace

void PlayRange(Program& p, int from, int to) {
  model::EditorState& e = p.editor;
  if (e.NoteCount == 0 || to < 1 || from > to) return;
  // A shown block can have bounds that left the melody; what lies inside is
  // played, nothing outside it is ever asked for.
  from = std::max(from, 1);
  to = std::min<int>(to, e.NoteCount);
  if (from > to) return;
  const bool pointer_shown = entry::HidePointer(p);

  model::RefreshHeader(e, *p.image);
  musicdrv::SetMusic(p.driver, p.image->bytes.data());
  ui::ShowBar(p, ui::kPlaybackPrompt);
  {
    ModalState modal(p);
    Follow(p, from, to);
  }
  entry::RestorePointer(p, pointer_shown);
  // A click that stopped the melody must not also play a note.
  if (p.mouse.MousePresent) p.mouse.ButtonsBusy = true;
}

void RunTo(Program& p) {
  PlayRange(p, 1, p.editor.Cursor);
}

void Step(Program& p) {
  model::EditorState& e = p.editor;
  if (e.NoteCount == 0) return;
  PlayRange(p, e.Cursor, e.Cursor);
  if (e.Cursor < e.NoteCount) {
    const int old = e.Cursor;
    ++e.Cursor;
    score::ShowNote(p, old);
    score::ShowNote(p, e.Cursor);
  }
}

void RunFrom(Program& p) {
  PlayRange(p, p.editor.Cursor, p.editor.NoteCount);
}

void Run(Program& p) {
  PlayRange(p, 1, p.editor.NoteCount);
}

void RunBlock(Program& p) {
  if (p.editor.BlockShown) PlayRange(p, p.editor.BlockBegin, p.editor.BlockEnd);
}

}  // namespace playback
