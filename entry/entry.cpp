#include "entry.h"

#include "graphics.h"
#include "keyboard.h"
#include "program.h"
#include "scan_codes.h"

namespace entry {

namespace {

void MarkKey(Program& p, uint8_t pitch, const model::ColourPair& colours) {
  graphics::GrMarkKey(p.graphics, pitch, colours);
}

namespace scan = platform::scan;

// The piano keys by key number -4 .. 19: the digit row the black keys, the
// letter row the white ones, Space the rest.
constexpr uint8_t kPianoScans[24] = {
    scan::kTab,   scan::k1,        scan::kQ,      scan::k2,        scan::kW,     scan::kE,
    scan::k4,     scan::kR,        scan::k5,      scan::kT,        scan::kY,     scan::k7,
    scan::kU,     scan::k8,        scan::kI,      scan::k9,        scan::kO,     scan::kP,
    scan::kMinus, scan::kLBracket, scan::kEquals, scan::kRBracket, scan::kEnter, scan::kSpace};
constexpr int kLowestKey = -4;

}  // namespace

namespace {

void DropOldest(NoteQueue& q) {
  for (int i = 1; i < q.count; ++i) {
    q.entries[i - 1] = q.entries[i];
    q.continues[i - 1] = q.continues[i];
  }
  --q.count;
}

}  // namespace

void QueueNote(NoteQueue& q, model::NoteCell cell, int limit, bool continues) {
  // Full: the oldest makes room.
  if (q.count == kQueueSize) DropOldest(q);
  q.entries[q.count] = cell;
  q.continues[q.count] = continues;
  ++q.count;
  while (q.count > limit) DropOldest(q);
}

model::NoteCell TakeOldestNote(NoteQueue& q, bool* continues) {
  const model::NoteCell oldest = q.entries[0];
  if (continues) *continues = q.continues[0];
  DropOldest(q);
  return oldest;
}

uint8_t HoldToDuration(uint8_t pitch, int32_t e) {
  if (pitch == 0) {
    // Rests go up to the next of 1/8, 1/4, 1/2 and whole, equality included.
    if (e <= 32) return 2;
    if (e <= 64) return 4;
    if (e <= 128) return 6;
    return 8;
  }
  // A note gets the shortest duration longer than its hold.
  for (uint8_t c = 0; c <= 8; ++c) {
    const int32_t below = c == 0 ? 0 : model::DurationTable[c - 1];
    if (below <= e && e < model::DurationTable[c]) return c;
  }
  return 8;
}

void QueueHold(Program& p, uint8_t pitch, int32_t e, uint8_t trait, int limit) {
  bool continues = false;
  do {
    const uint8_t attribute =
        static_cast<uint8_t>(HoldToDuration(pitch, e) + 16 * trait + 64 * p.editor.CurrentTimbre);
    QueueNote(p.entry.queue, model::NoteCell{attribute, pitch}, limit, continues);
    continues = true;
    e -= 256;
  } while (e > 0);
}

int PianoKey(uint8_t scan) {
  for (int i = 0; i < 24; ++i)
    if (kPianoScans[i] == scan) return kLowestKey + i;
  return kNoKey;
}

namespace {

void Release(Program& p) {
  HookState& h = p.entry;
  musicdrv::Nosound(p.driver);
  MarkKey(p, h.SoundingPitch, p.colours.KeyColours);
  const int32_t e = static_cast<int32_t>(musicdrv::TimeCounter(p.driver) - h.PressTime);
  QueueHold(p, h.SoundingPitch, e, p.editor.EffectiveTrait, kReleaseLimit);
  h.HeldScanCode = 0;
  p.PianoKeyHeld = false;
}

void Press(Program& p, uint8_t scan, int k) {
  HookState& h = p.entry;
  if (h.HeldScanCode == scan) {
    // Auto-repeat of the held key: the note goes on; what it typed goes.
    keyboard::FlushKeyboard(p.machine, p.keyboard);
    return;
  }
  if (h.HeldScanCode != 0) {
    // The next key cuts the held one short: that note is always legato, and
    // the speaker stays on for the new one.
    p.PianoKeyHeld = true;
    MarkKey(p, h.SoundingPitch, p.colours.KeyColours);
    const int32_t e = static_cast<int32_t>(musicdrv::TimeCounter(p.driver) - h.PressTime);
    QueueHold(p, h.SoundingPitch, e, 1, kCutLimit);
  }
  h.PressTime = musicdrv::TimeCounter(p.driver);
  if (k == kRestKey) {
    musicdrv::Nosound(p.driver);
    h.SoundingPitch = 0;
  } else {
    const int pitch = 12 * (p.editor.InputOctave - 1) + k;
    if (pitch < 1 || pitch > 63) return;
    h.SoundingPitch = static_cast<uint8_t>(pitch);
    MarkKey(p, h.SoundingPitch, p.colours.PressedKeyColours);
    // Always a plain tone while a key is held, whatever the timbre.
    musicdrv::Sound(p.driver, model::FrequencyTable[pitch]);
  }
  p.PianoKeyHeld = true;
  h.HeldScanCode = scan;
}

}  // namespace

void KeyboardHook(void* program) {
  Program& p = *static_cast<Program*>(program);
  platform::Machine& m = p.machine;
  if (p.MainLoopActive) {
    const uint8_t s = m.In(platform::port::kKeyboardData);
    const bool ctrl = keyboard::CtrlHeld(m);
    if (ctrl &&
        (s == scan::kUp || s == scan::kDown || s == scan::kGrayPlus || s == scan::kGrayMinus)) {
      namespace ext = platform::ext;
      const uint8_t code = s == scan::kUp         ? ext::kCtrlUp
                           : s == scan::kDown     ? ext::kCtrlDown
                           : s == scan::kGrayPlus ? ext::kCtrlGrayPlus
                                                  : ext::kCtrlGrayMinus;
      keyboard::StuffKey(m, 0, code);
    } else if (s == scan::kBackspace && keyboard::AltHeld(m)) {
      // Undo and redo: the BIOS has no code for either.
      keyboard::StuffKey(m, 0,
                         keyboard::ShiftHeld(m) ? platform::ext::kAltShiftBackspace
                                                : platform::ext::kAltBackspace);
    } else if (!p.MouseNoteHeld) {
      const int k = PianoKey(s);
      if (k == kNoKey) {
        if (p.entry.HeldScanCode != 0 && s == (p.entry.HeldScanCode | scan::kBreak)) Release(p);
      } else {
        Press(p, s, k);
      }
    }
  }
  // Every event goes on to the BIOS, so piano keys type characters too; the
  // main loop throws them away after storing each note.
  m.CallHandler(p.saved_keyboard_vector);
}

}  // namespace entry
