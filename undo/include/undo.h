// The melody's history: every change that commands make, kept as the notes
// it replaced and the notes it put in, so any step can be taken back and
// done again. It sees the melody, never the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "model.h"

namespace undo {

// What comes back with the notes: where the cursor, the view and the block
// were, and the initial tempo.
struct Marks {
  int16_t NoteCount = 0;
  int16_t Cursor = 0;
  int16_t TopNote = 1;
  int16_t BlockBegin = 0;
  int16_t BlockEnd = 0;
  bool BlockShown = false;
  uint8_t InitialTempo = 0;
  bool operator==(const Marks&) const = default;
};

// One step: the note bytes from `at` that it replaced and those it put
// there, and the marks before and after.
struct Step {
  std::size_t at = 0;
  std::vector<uint8_t> removed, inserted;
  Marks before, after;
  uint64_t before_id = 0, after_id = 0;
};

// A few MB hold thousands of full-melody steps and hundreds of thousands
// of single-note ones; past it the oldest steps go first.
inline constexpr std::size_t kDefaultBudget = 8u << 20;

struct History {
  // The melody as the last command left it, which every step starts from.
  std::vector<uint8_t> notes;
  Marks marks;
  uint64_t present_id = 0;
  uint64_t clean_id = 0;  // the state last saved or loaded
  uint64_t next_id = 1;
  std::deque<Step> done;
  std::vector<Step> undone;
  std::size_t bytes = 0;
  std::size_t budget = kDefaultBudget;
};

// The present becomes the melody as it is, with no steps: at start-up.
void Reset(History& h, const model::EditorState& e, const model::MelodyImage& image);

// After a command: a change of the notes or the tempo since the present is
// a step (the redo steps go); `continuing` makes it part of the last step,
// as the later parts of one hold are. The marks follow either way, so the
// next step starts from where the cursor is now. True when a step was made
// or grew.
bool Commit(History& h, const model::EditorState& e, const model::MelodyImage& image,
            bool continuing = false);

// The present is what was last saved or loaded: undoing back to it clears
// Modified, moving away sets it.
void MarkClean(History& h);
bool AtClean(const History& h);

// Takes the last step back (or does the last undone one again) in `e` and
// `image`; false when there is none. Commits a pending change first.
bool Undo(History& h, model::EditorState& e, model::MelodyImage& image);
bool Redo(History& h, model::EditorState& e, model::MelodyImage& image);

}  // namespace undo
