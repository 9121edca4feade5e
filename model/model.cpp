/*
 * Converts between the packed melody image and the editor's live values, and applies the rules for
 * accepting files and merging blocks. LoadCursorNote unpacks a note into EditorState; the two
 * Store functions pack the fields back into the note the cursor is on. The header is written
 * separately, by RefreshHeader or ApplyTempoStep, so the image is ready for the driver only after
 * one of them has run. A block goes in by computing one BlockInsertion and passing it to
 * OpenBlockGap, then, if the read fails, passing the same plan to CloseBlockGap.
 */
#include "model.h"

#include <algorithm>
#include <cstring>

namespace model {

void WriteSignature(uint8_t* field) {
  field[0] = static_cast<uint8_t>(kSignature.size());
  std::memcpy(field + 1, kSignature.data(), kSignature.size());
}

std::array<uint8_t, kSignatureFieldSize> SignatureField() {
  std::array<uint8_t, kSignatureFieldSize> f{};
  WriteSignature(f.data());
  return f;
}

bool SignatureMatches(const uint8_t* field) {
  return field[0] == kSignature.size() &&
         std::memcmp(field + 1, kSignature.data(), kSignature.size()) == 0;
}

uint8_t NoteCell::DurationCode() const {
  // The driver's NoteUnits gives codes 8 to 15 the same 32 units, so the clamp changes no playing
  // time and keeps the result inside the nine-entry DurationTable.
  return std::min<uint8_t>(attribute & 0x0F, 8);
}

NoteCell MakeNote(uint8_t duration, uint8_t trait, uint8_t timbre, uint8_t pitch) {
  // The fields are added, not masked, so trait and timbre must be 0..3 and duration at most 15, or
  // they carry into a neighbour. Duration 4, trait 1, timbre 2 give 4 + 16 + 128 = 0x94.
  return NoteCell{static_cast<uint8_t>(duration + 16 * trait + 64 * timbre), pitch};
}

void LoadCursorNote(EditorState& e, const MelodyImage& image) {
  // Without a note under the cursor the previously decoded values stay as they were.
  if (e.Cursor == 0 || e.Cursor > e.NoteCount) return;
  const NoteCell n{image.Attribute(e.Cursor), image.Pitch(e.Cursor)};
  e.NoteDuration = n.DurationCode();
  e.NoteTrait = n.Trait();
  e.NoteTimbre = n.Timbre();
  e.NotePitch = n.PitchCode();
  // Only meaningful for a note; a rest's octave is never shown.
  e.NoteOctave = static_cast<uint8_t>((e.NotePitch - 1) / 12);
  const uint8_t mark = n.TempoMark();
  e.NoteTempoShift = mark == kMarkNone ? 0 : (mark == kMarkFaster ? 1 : -1);
}

void StoreNoteAttributes(const EditorState& e, MelodyImage& image) {
  image.Attribute(e.Cursor) =
      static_cast<uint8_t>(e.NoteTimbre * 64 + e.NoteTrait * 16 + e.NoteDuration);
}

void StoreNotePitch(const EditorState& e, MelodyImage& image) {
  // Slower is written as mark 3 even if it was loaded as 2; the driver tests only bit 7, so both
  // play alike.
  const uint8_t mark = e.NoteTempoShift < 0 ? 0xC0 : (e.NoteTempoShift > 0 ? 0x40 : 0);
  image.Pitch(e.Cursor) = static_cast<uint8_t>(e.NotePitch | mark);
}

uint8_t StepTempo(uint8_t tempo, int delta) {
  int i = static_cast<int>(TempoTable.size());  // table numbers 1..46
  for (int k = 1; k <= static_cast<int>(TempoTable.size()); ++k) {
    if (TempoTable[k - 1] >= tempo) {
      i = k;
      break;
    }
  }
  // The step is taken after snapping to an entry: 90 with delta -1 snaps to 92 and yields 88.
  i = std::max(1, std::min(static_cast<int>(TempoTable.size()), i + delta));
  return TempoTable[i - 1];
}

void ApplyTempoStep(EditorState& e, MelodyImage& image, int delta) {
  e.InitialTempo = StepTempo(e.InitialTempo, delta);
  image.bytes[kTempoOffset] = e.InitialTempo;
  // A count of 0 would make the driver refuse the image.
  image.bytes[kCountOffset] = 1;
  image.bytes[kCountOffset + 1] = 0;
  WriteSignature(image.bytes.data());
}

void RefreshHeader(const EditorState& e, MelodyImage& image) {
  WriteSignature(image.bytes.data());
  // Low byte first, as the driver reads it: 8192 is stored as 0x00, 0x20.
  const auto count = static_cast<uint16_t>(e.NoteCount);
  image.bytes[kCountOffset] = static_cast<uint8_t>(count);
  image.bytes[kCountOffset + 1] = static_cast<uint8_t>(count >> 8);
  image.bytes[kTempoOffset] = e.InitialTempo;
}

namespace {
uint16_t CountField(const uint8_t* header) {
  return static_cast<uint16_t>(header[kCountOffset] | (header[kCountOffset + 1] << 8));
}
}  // namespace

int AcceptMelodyFile(int64_t file_size, const uint8_t* header) {
  if (!SignatureMatches(header)) return 0;
  // (size - 35) div 2 truncates toward zero; its low 16 bits are read as a
  // signed number, so a file of more than 32767 notes wraps and is refused.
  const int64_t whole = (file_size - static_cast<int64_t>(kHeaderSize)) / 2;
  int m = static_cast<int16_t>(static_cast<uint16_t>(whole & 0xFFFF));
  // Cutting before the comparison means a 9000-note file passes with a count field of 8192 and
  // fails with 9000.
  m = std::min(m, kMaxNotes);
  if (m < 1) return 0;
  if (CountField(header) != m) return 0;
  return m;
}

int64_t AcceptBlockFile(int64_t file_size, const uint8_t* header) {
  if (!SignatureMatches(header)) return 0;
  const int64_t n = (file_size - static_cast<int64_t>(kHeaderSize)) / 2;
  if (n < 1) return 0;
  if (CountField(header) != n) return 0;
  return n;
}

BlockInsertion PlanBlockInsertion(int count, int cursor, int64_t n) {
  BlockInsertion plan;
  const int64_t total = std::min<int64_t>(count + n, kMaxNotes);
  plan.at = cursor + 1;
  plan.fits = static_cast<int>(std::min<int64_t>(n, kMaxNotes - cursor));
  // With no cursor the melody is empty: nothing stands after it.
  if (cursor > 0) plan.moved = static_cast<int>(std::max<int64_t>(0, total - n - cursor));
  plan.shift = static_cast<int>(std::min<int64_t>(n, kMaxNotes));
  plan.count = static_cast<int>(total);
  // Takes out only the block notes that fitted: 8190 notes, cursor 8000 and n = 5 give 8192 - 5 =
  // 8187, since three old notes were pushed off the end.
  plan.count_if_failed = static_cast<int>(total - std::min<int64_t>(n, total - cursor));
  plan.block_end = static_cast<int>(std::min<int64_t>(cursor + n, kMaxNotes));
  return plan;
}

void OpenBlockGap(const BlockInsertion& plan, MelodyImage& image) {
  // With nothing to move, the addresses must not be formed: a cursor at 8192 makes plan.at 8193,
  // past the array. The ranges can overlap, hence memmove.
  if (plan.moved > 0)
    std::memmove(image.NoteBytes(plan.at + plan.shift), image.NoteBytes(plan.at),
                 2 * static_cast<std::size_t>(plan.moved));
}

void CloseBlockGap(const BlockInsertion& plan, MelodyImage& image) {
  if (plan.moved > 0)
    std::memmove(image.NoteBytes(plan.at), image.NoteBytes(plan.at + plan.shift),
                 2 * static_cast<std::size_t>(plan.moved));
}

}  // namespace model
