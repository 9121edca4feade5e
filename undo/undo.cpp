/*
 * Keeps an editor's undo history as byte differences between successive melodies, beside a full
 * copy of the present notes and marks. Commit compares the editor with that copy, stores the
 * difference as a step and brings the copy up to date. Undo and Redo apply a step to the copy,
 * write the result into the editor and pass the step between the done and undone lists. Each state
 * has an id, by which the saved one is recognised. Reset has to record the starting melody before
 * the first Commit.
 */
#include "undo.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace undo {

namespace {

// Write puts the same marks back, so a mark added here must be added there too.
Marks MarksOf(const model::EditorState& e) {
  return {e.NoteCount, e.Cursor, e.TopNote, e.BlockBegin, e.BlockEnd, e.BlockShown, e.InitialTempo};
}

// A note takes two bytes. The clamp makes a negative count 0 and keeps a too large one from
// reading past the last possible note.
std::size_t NoteBytes(const model::EditorState& e) {
  return 2 * static_cast<std::size_t>(std::clamp<int>(e.NoteCount, 0, model::kMaxNotes));
}

// The running total h.bytes relies on this being taken off before a step changes or goes, and
// added again afterwards.
std::size_t Cost(const Step& s) {
  return sizeof(Step) + s.removed.size() + s.inserted.size();
}

// The step from `from` to `to`: the bytes between their common beginning
// and their common end.
void Diff(const uint8_t* from, std::size_t from_size, const uint8_t* to, std::size_t to_size,
          Step& s) {
  const std::size_t shorter = std::min(from_size, to_size);
  std::size_t prefix = 0;
  while (prefix < shorter && from[prefix] == to[prefix]) ++prefix;
  std::size_t suffix = 0;
  // The suffix may not reach into the prefix. From 1 1 to 1 1 1 the prefix is 2, so no suffix is
  // allowed and one byte is inserted at 2; otherwise the two would overlap and the removed range
  // would run backwards.
  while (suffix < shorter - prefix && from[from_size - 1 - suffix] == to[to_size - 1 - suffix])
    ++suffix;
  s.at = prefix;
  s.removed.assign(from + prefix, from + from_size - suffix);
  s.inserted.assign(to + prefix, to + to_size - suffix);
}

// Puts `with` in place of `count` bytes at `at`.
void Splice(std::vector<uint8_t>& notes, std::size_t at, std::size_t count,
            const std::vector<uint8_t>& with) {
  notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(at),
              notes.begin() + static_cast<std::ptrdiff_t>(at + count));
  notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(at), with.begin(), with.end());
}

void Write(const History& h, model::EditorState& e, model::MelodyImage& image) {
  // Bytes beyond the restored melody are left alone, as NoteCount ends it. An empty vector may
  // have a null pointer, which memcpy must not be given.
  if (!h.notes.empty()) std::memcpy(image.NoteBytes(1), h.notes.data(), h.notes.size());
  const Marks& m = h.marks;
  e.NoteCount = m.NoteCount;
  e.Cursor = m.Cursor;
  e.TopNote = m.TopNote;
  e.BlockBegin = m.BlockBegin;
  e.BlockEnd = m.BlockEnd;
  e.BlockShown = m.BlockShown;
  e.InitialTempo = m.InitialTempo;
  e.Modified = !AtClean(h);
}

void DropUndone(History& h) {
  for (const Step& s : h.undone) h.bytes -= Cost(s);
  h.undone.clear();
}

// Works from the oldest step. A single step larger than the budget is dropped as well, leaving
// nothing to undo.
void Trim(History& h) {
  while (h.bytes > h.budget && !h.done.empty()) {
    h.bytes -= Cost(h.done.front());
    h.done.pop_front();
  }
}

}  // namespace

void Reset(History& h, const model::EditorState& e, const model::MelodyImage& image) {
  const std::size_t budget = h.budget;
  h = {};
  h.budget = budget;
  h.notes.assign(image.NoteBytes(1), image.NoteBytes(1) + NoteBytes(e));
  h.marks = MarksOf(e);
}

bool Commit(History& h, const model::EditorState& e, const model::MelodyImage& image,
            bool continuing) {
  const Marks now = MarksOf(e);
  const uint8_t* notes = image.NoteBytes(1);
  const std::size_t size = NoteBytes(e);
  // An empty history has no data pointer to compare with.
  const bool same = size == h.notes.size() &&
                    (size == 0 || std::memcmp(notes, h.notes.data(), size) == 0) &&
                    now.InitialTempo == h.marks.InitialTempo;
  // Moving the cursor, scrolling or marking a block makes no step and keeps the redo steps, but
  // the new marks are remembered as the "before" of the next step.
  if (same) {
    h.marks = now;
    return false;
  }
  DropUndone(h);
  // Ids are never reused within a history, so notes edited back by hand to the saved ones still
  // count as modified.
  const uint64_t id = h.next_id++;
  if (continuing && !h.done.empty() && h.done.back().after_id == h.present_id) {
    // The later part of a hold: one step from before its first part.
    Step& last = h.done.back();
    // Rebuilds the notes from before the step, then measures the whole hold again. With 20 grown
    // to 20, 30 and now 20, 30, 30, the start is 20 and the step inserts both notes. Its "before"
    // marks and id stay as they were.
    std::vector<uint8_t> start = h.notes;
    Splice(start, last.at, last.inserted.size(), last.removed);
    h.bytes -= Cost(last);
    Diff(start.data(), start.size(), notes, size, last);
    h.bytes += Cost(last);
    last.after = now;
    last.after_id = id;
  } else {
    Step s;
    Diff(h.notes.data(), h.notes.size(), notes, size, s);
    // h.marks still describes the old state here; it is replaced only after the step is stored.
    s.before = h.marks;
    s.after = now;
    s.before_id = h.present_id;
    s.after_id = id;
    h.bytes += Cost(s);
    h.done.push_back(std::move(s));
  }
  h.notes.assign(notes, notes + size);
  h.marks = now;
  h.present_id = id;
  Trim(h);
  return true;
}

void MarkClean(History& h) {
  h.clean_id = h.present_id;
}

bool AtClean(const History& h) {
  return h.present_id == h.clean_id;
}

namespace {

// Takes the newest step of `from` back (or does it again, `forward`), puts
// it on `to` and writes the melody it leaves into the editor.
template <typename From, typename To>
bool Move(History& h, From& from, To& to, bool forward, model::EditorState& e,
          model::MelodyImage& image) {
  // An edit not yet committed becomes a step first, so Undo takes back that edit. For Redo this
  // empties the undone list, which is why `from` is tested only afterwards.
  Commit(h, e, image);
  if (from.empty()) return false;
  Step s = std::move(from.back());
  from.pop_back();
  if (forward) {
    // The step fits only the state it was measured against, so steps must be taken strictly from
    // the back of either list.
    Splice(h.notes, s.at, s.removed.size(), s.inserted);
  } else {
    Splice(h.notes, s.at, s.inserted.size(), s.removed);
  }
  h.marks = forward ? s.after : s.before;
  h.present_id = forward ? s.after_id : s.before_id;
  // h.bytes stays the same, since it counts the steps of both lists.
  to.push_back(std::move(s));
  // Comes last because Modified is worked out from the present id set above.
  Write(h, e, image);
  return true;
}

}  // namespace

bool Undo(History& h, model::EditorState& e, model::MelodyImage& image) {
  return Move(h, h.done, h.undone, false, e, image);
}

bool Redo(History& h, model::EditorState& e, model::MelodyImage& image) {
  return Move(h, h.undone, h.done, true, e, image);
}

}  // namespace undo
