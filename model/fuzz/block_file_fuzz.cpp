// A block file read in after the cursor, without the editor: the block file
// rule, then the insertion ReadBlock makes by model::PlanBlockInsertion, the
// file's notes copied to where the plan says, and the insertion taken back as
// after a failed read. The input: the note count and the cursor (two bytes
// each, low first), a flags byte, four bytes more, then the file.
//   flags bit 0: the read fails and the insertion is taken back;
//   bit 1: the four bytes are the block's length (any, up to 4G - 1) and
//   the file's bytes its notes, no file rule; else they count the zero bytes
//   that follow the file;
//   bit 2: the cursor anywhere in 0..8192, even past the melody; only the
//   image's bounds and the notes before the cursor are checked then.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "file_bytes.h"
#include "fuzz_check.h"
#include "model.h"

namespace {

constexpr std::size_t kScene = 9;
constexpr int kMax = model::kMaxNotes;

// What stood at note i before: a tag no file byte pair is likely to repeat
// by chance, and never the zeros past a file's end.
uint8_t TagAttribute(int i) {
  return static_cast<uint8_t>(i);
}
uint8_t TagPitch(int i) {
  return static_cast<uint8_t>(0x80 | i >> 8);
}

bool Signed(const uint8_t* header) {
  return header[0] == 29 && std::memcmp(header + 1, model::kSignature.data(), 29) == 0;
}

// The notes a block file of `size` bytes must give, 0 for a refusal: all the
// whole notes after its header, however many, when the count field says so.
int64_t Expected(uint64_t size, const uint8_t* header) {
  if (size < model::kHeaderSize || !Signed(header)) return 0;
  const uint64_t notes = (size - model::kHeaderSize) / 2;
  const uint16_t field = static_cast<uint16_t>(header[32] | header[33] << 8);
  return notes >= 1 && notes == field ? static_cast<int64_t>(notes) : 0;
}

const model::MelodyImage& Before() {
  static const auto image = [] {
    auto before = std::make_unique<model::MelodyImage>();
    before->bytes.fill(0x5A);  // the header: never touched
    for (int i = 1; i <= kMax; ++i) {
      before->Attribute(i) = TagAttribute(i);
      before->Pitch(i) = TagPitch(i);
    }
    return before;
  }();
  return *image;
}

bool SameNotes(const model::MelodyImage& image, int at, const model::MelodyImage& from, int from_at,
               int64_t notes) {
  return notes <= 0 || std::memcmp(image.NoteBytes(at), from.NoteBytes(from_at),
                                   2 * static_cast<std::size_t>(notes)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kScene) return -1;
  const int raw_count = data[0] | data[1] << 8, raw_cursor = data[2] | data[3] << 8;
  const uint8_t flags = data[4];
  const bool fail = flags & 1, any_length = flags & 2, any_cursor = flags & 4;
  const uint32_t extra = fuzz::Word32(data + 5);
  const int count = raw_count % (kMax + 1);
  // In the editor there is a cursor note whenever there are notes.
  const int cursor = any_cursor ? raw_cursor % (kMax + 1) : count == 0 ? 0 : 1 + raw_cursor % count;

  fuzz::FileBytes file{data + kScene, size - kScene, size - kScene};
  uint64_t notes_at = 0;  // where the notes start in the file
  int64_t n = 0;
  if (any_length) {
    n = std::max<uint32_t>(extra, 1);
    file.size = std::max<uint64_t>(file.size, 2 * static_cast<uint64_t>(n));
  } else {
    file.size += extra;
    if (file.size < model::kHeaderSize) return 0;  // the header cannot be read
    uint8_t header[model::kHeaderSize];
    file.Read(0, sizeof header, header);
    n = model::AcceptBlockFile(file.DosSize(), header);
    FUZZ_CHECK(n == Expected(file.DosSize(), header));
    if (n == 0) return 0;
    FUZZ_CHECK(model::kHeaderSize + 2 * static_cast<uint64_t>(n) <= file.size);
    notes_at = model::kHeaderSize;
  }

  const model::BlockInsertion plan = model::PlanBlockInsertion(count, cursor, n);
  // On its own so that ASan sees a move or a read past note 8192.
  static const auto image = std::make_unique<model::MelodyImage>();
  const model::MelodyImage& before = Before();
  *image = before;
  model::OpenBlockGap(plan, *image);
  FUZZ_CHECK(plan.fits >= 0 && plan.fits <= kMax);
  if (plan.fits > 0)
    file.Read(notes_at, 2 * static_cast<std::size_t>(plan.fits), image->NoteBytes(plan.at));

  FUZZ_CHECK(std::memcmp(image->bytes.data(), before.bytes.data(), model::kHeaderSize) == 0);
  FUZZ_CHECK(SameNotes(*image, 1, before, 1, cursor));
  FUZZ_CHECK(plan.count >= 0 && plan.count <= kMax);
  if (!any_cursor) {
    // The melody as it must be now: the notes before the cursor; the
    // block's notes as far as 8192; the old notes after the cursor moved up
    // by the block's length, those that would pass 8192 gone; nothing else.
    FUZZ_CHECK(plan.count == std::min<int64_t>(kMax, count + n));
    FUZZ_CHECK(plan.at == cursor + 1);
    FUZZ_CHECK(plan.block_end == std::min<int64_t>(cursor + n, kMax));
    const int64_t in = std::min<int64_t>(n, kMax - cursor);
    FUZZ_CHECK(plan.fits == in);
    if (in > 0)
      FUZZ_CHECK(
          file.Holds(image->NoteBytes(cursor + 1), notes_at, 2 * static_cast<std::size_t>(in)));
    const int64_t kept = std::max<int64_t>(0, std::min<int64_t>(count, kMax - n) - cursor);
    if (kept > 0)
      FUZZ_CHECK(SameNotes(*image, cursor + 1 + static_cast<int>(n), before, cursor + 1, kept));
    const int64_t end = std::min<int64_t>(kMax, count + n);
    FUZZ_CHECK(SameNotes(*image, static_cast<int>(end) + 1, before, static_cast<int>(end) + 1,
                         kMax - end));
  }

  if (fail) {
    // Taken back: the notes before the cursor and the old ones after it that
    // were kept, in their places again.
    model::CloseBlockGap(plan, *image);
    FUZZ_CHECK(std::memcmp(image->bytes.data(), before.bytes.data(), model::kHeaderSize) == 0);
    FUZZ_CHECK(SameNotes(*image, 1, before, 1, cursor));
    if (!any_cursor) {
      const int64_t kept = std::max<int64_t>(cursor, std::min<int64_t>(count, kMax - n));
      FUZZ_CHECK(plan.count_if_failed == kept);
      FUZZ_CHECK(SameNotes(*image, 1, before, 1, kept));
    }
  }
  return 0;
}
