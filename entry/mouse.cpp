/*
 * Turns mouse driver events into notes, menu keys, cursor keys and dialog answers. MouseEvent
 * updates the button and pointer state, then picks a branch by flags and by the pointer's row:
 * dialog, cursor mode, score, menu or piano. Notes go into the queue shared with the keyboard
 * hook; keys are stuffed into the keyboard buffer as if typed. Code that draws near the pointer
 * calls HidePointer first and hands the flag it returns to RestorePointer.
 */
#include <algorithm>

#include "entry.h"
#include "graphics.h"
#include "keyboard.h"
#include "program.h"
#include "scan_codes.h"

namespace entry {

namespace {

// The mouse driver's hold on the pointer: the top of the menu zone, the
// piano's upper edge and the rows that play nothing.
constexpr int kPianoTop = 289;
constexpr int kMenuTop = 325;
constexpr int kSilentRows = 321;
constexpr int kCursorModeRows = 270;  // an arrow pushed against the modes line
constexpr int kCentre = 310;

void Stuff(Program& p, uint8_t ch, uint8_t scan) {
  keyboard::StuffKey(p.machine, ch, scan);
}

void ShowPointer(Program& p) {
  graphics::GrShowPointer(p.graphics, p.mouse.PointerX, p.mouse.PointerY, p.colours.PointerColours);
}

// MouseNoteHeld makes the keyboard hook ignore piano keys, so PressTime and SoundingPitch belong
// to the mouse until StopMouseNote. Pitch 0 is a rest: it is timed the same way but starts no
// tone.
void StartMouseNote(Program& p, uint8_t pitch) {
  p.MouseNoteHeld = true;
  graphics::GrMarkKey(p.graphics, pitch, p.colours.PressedKeyColours);
  p.entry.PressTime = musicdrv::TimeCounter(p.driver);
  if (pitch != 0) musicdrv::Sound(p.driver, model::FrequencyTable[pitch]);
  p.entry.SoundingPitch = pitch;
}

void StopMouseNote(Program& p) {
  musicdrv::Nosound(p.driver);
  graphics::GrMarkKey(p.graphics, p.entry.SoundingPitch, p.colours.KeyColours);
  const auto hold = static_cast<int32_t>(musicdrv::TimeCounter(p.driver) - p.entry.PressTime);
  QueueHold(p, p.entry.SoundingPitch, hold, p.editor.EffectiveTrait, kReleaseLimit);
  p.MouseNoteHeld = false;
}

// The menu item under column c, or -1 for none (the Alt and Ctrl labels).
int MenuItemAt(const Program& p, int c) {
  const auto& table = p.ui.MenuHitTable;
  for (int k = 0; k < 10; ++k)
    if (table[k].column < c && c <= table[k + 1].column) return k;
  return c > table[10].column ? 10 : -1;
}

struct Edges {
  bool left_press, left_release, right_press, right_release;
};

void PianoZone(Program& p, const Edges& e) {
  MouseState& s = p.mouse;
  // A sounding mouse note always hears its own release, even while some
  // drawing has the pointer off the screen; otherwise it would never end.
  if (p.MouseNoteHeld) {
    // With both buttons down, letting one go does not end the note; the last one up does.
    if ((e.left_release && !s.RightDown) || (e.right_release && !s.LeftDown)) StopMouseNote(p);
    return;
  }
  if (s.PointerY >= kSilentRows || !s.PointerShown) return;
  // A click during a keyboard note is used up: ButtonsBusy lasts until a later event finds both
  // buttons up.
  if (p.PianoKeyHeld) {
    s.ButtonsBusy = true;
    return;
  }
  if (s.ButtonsBusy) {
    if (!s.LeftDown && !s.RightDown) s.ButtonsBusy = false;
    return;
  }
  const int pitch = PianoPitchAt(s.PointerX, s.PointerY);
  if (pitch >= 64) return;
  if (e.left_press && !s.RightDown) {
    StartMouseNote(p, static_cast<uint8_t>(pitch));
  } else if (e.right_press && !s.LeftDown) {
    StartMouseNote(p, 0);
  }
}

}  // namespace

int PianoPitchAt(int x, int y) {
  static constexpr int kWhite[7] = {1, 3, 5, 6, 8, 10, 12};
  static constexpr int kUpper[14] = {1, 2, 2, 4, 4, 5, 6, 7, 7, 9, 9, 11, 11, 12};
  // Fourteen columns of 8 pixels make an octave. For x = 34, k is 2: down to row 310 that is pitch
  // 2, a black key, and below it pitch 3, a white one.
  const int k = std::max(0, (x - 18) / 8);
  const int octave = k / 14, c = k % 14;
  return 12 * octave + (y > 310 ? kWhite[c / 2] : kUpper[c]);
}

void EnterCursorMode(Program& p) {
  MouseState& s = p.mouse;
  s.SavedPointerX = s.PointerX;
  s.SavedPointerY = s.PointerY;
  s.CursorMode = true;
  s.PointerShown = false;
  graphics::GrHidePointer(p.graphics);
  // From the centre, 15 pixels sideways or 30 rows up or down are enough for the first cursor key
  // in MouseEvent.
  s.PointerX = s.PointerY = kCentre;
  p.machine.MouseSetPosition(kCentre, kCentre);
}

void LeaveCursorMode(Program& p) {
  MouseState& s = p.mouse;
  s.PointerShown = true;
  s.CursorMode = false;
  s.PointerX = s.SavedPointerX;
  s.PointerY = s.SavedPointerY;
  p.machine.MouseSetPosition(s.PointerX, s.PointerY);
  ShowPointer(p);
}

void MouseEvent(Program& p, uint8_t buttons, int x, int y) {
  MouseState& s = p.mouse;
  s.LeftWasDown = s.LeftDown;
  s.RightWasDown = s.RightDown;
  s.LeftDown = (buttons & 1) != 0;
  s.RightDown = (buttons & 2) != 0;
  const Edges e{!s.LeftWasDown && s.LeftDown, s.LeftWasDown && !s.LeftDown,
                !s.RightWasDown && s.RightDown, s.RightWasDown && !s.RightDown};

  // The pointer is pinned while the left button is down or a note sounds, so dragging does not
  // carry the click elsewhere.
  if (s.LeftDown || p.MouseNoteHeld) {
    p.machine.MouseSetPosition(s.PointerX, s.PointerY);
  } else {
    s.PointerX = x;
    s.PointerY = y;
  }

  if (!p.MainLoopActive) {
    if (e.left_release && !s.RightDown) Stuff(p, platform::ascii::kEnter, 0);
    // The release of a click that opened the dialog is not its answer.
    if (s.EscArmed && e.right_release && !s.LeftDown)
      Stuff(p, platform::ascii::kEsc, platform::scan::kEsc);
    s.ButtonsBusy = s.LeftDown || s.RightDown;
    s.EscArmed = true;
    if (!p.InHelp) {
      if (s.PointerShown) ShowPointer(p);
      return;
    }
  } else {
    s.EscArmed = false;
  }

  if (s.CursorMode) {
    // With help open outside the main loop, the dialog branch above has already dealt with these
    // releases.
    if (e.left_release && !s.RightDown && !p.InHelp) {
      LeaveCursorMode(p);
      return;
    }
    if (e.right_release && !s.LeftDown && !p.InHelp) Stuff(p, platform::ascii::kBackspace, 0);
    for (; s.PointerY > 339; s.PointerY -= 30) Stuff(p, 0, platform::ext::kDown);
    for (; s.PointerY <= 280; s.PointerY += 30) Stuff(p, 0, platform::ext::kUp);
    // For example, x = 345 gives two Rights and leaves 315; the odd 5 pixels count towards the
    // next step.
    for (; s.PointerX > 324; s.PointerX -= 15) Stuff(p, 0, platform::ext::kRight);
    for (; s.PointerX <= 295; s.PointerX += 15) Stuff(p, 0, platform::ext::kLeft);
    // The driver has to take over the reduced position, or the next event would count the same
    // movement again.
    if (s.PointerX != x || s.PointerY != y) p.machine.MouseSetPosition(s.PointerX, s.PointerY);
    return;
  }

  if (s.PointerY < kPianoTop) {
    if (s.PointerY <= kCursorModeRows && e.left_release) {
      EnterCursorMode(p);
      return;
    }
    if (e.right_press) s.ButtonsBusy = true;
    if (e.right_release) s.ButtonsBusy = false;
  } else if (s.PointerY >= kMenuTop) {
    if (e.left_release) {
      const int k = MenuItemAt(p, s.PointerX / 8);
      if (k >= 0) {
        Stuff(p, 0, p.ui.MenuHitTable[k].code);
        // Picking an item while the right button is down cancels the switch: the right release
        // then sets AltMenuChoice to the value it already has.
        s.ChoiceAtPress = !s.AltMenuChoice;
      }
    }
    if (s.RightDown) s.ButtonsBusy = true;
    if (e.right_press) s.ChoiceAtPress = s.AltMenuChoice;
    if (e.right_release) {
      s.ButtonsBusy = false;
      s.AltMenuChoice = !s.ChoiceAtPress;
    }
  } else {
    PianoZone(p, e);
  }
  if (s.PointerShown) ShowPointer(p);
}

bool HidePointer(Program& p) {
  if (!p.mouse.MousePresent) return false;
  platform::InterruptsOff off(p.machine);
  // A nested call returns false, so its RestorePointer leaves the pointer hidden for the outer
  // one.
  const bool was = p.mouse.PointerShown;
  p.mouse.PointerShown = false;
  graphics::GrHidePointer(p.graphics);
  return was;
}

void RestorePointer(Program& p, bool was_shown) {
  if (!p.mouse.MousePresent) return;
  platform::InterruptsOff off(p.machine);
  p.mouse.PointerShown = was_shown;
  if (was_shown) ShowPointer(p);
}

void MouseRoutine(void* program, uint8_t buttons, int x, int y) {
  MouseEvent(*static_cast<Program*>(program), buttons, x, y);
}

}  // namespace entry
