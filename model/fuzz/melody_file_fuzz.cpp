// The melody file rule on files of any size up to past 4 GiB, with the copy
// LoadMelody makes by it into the 8192-note image. The first four bytes say
// how many zero bytes follow the rest, which is the file.
#include <algorithm>
#include <cstring>
#include <memory>

#include "file_bytes.h"
#include "fuzz_check.h"
#include "model.h"

namespace {

constexpr std::size_t kPrefix = 4;
constexpr uint8_t kUntouched = 0xA5;

uint16_t CountField(const uint8_t* header) {
  return static_cast<uint16_t>(header[32] | header[33] << 8);
}

bool Signed(const uint8_t* header) {
  return header[0] == 29 && std::memcmp(header + 1, model::kSignature.data(), 29) == 0;
}

// The notes the rule must give a file of `size` bytes, 0 for a refusal, as
// DOS counted them: whole notes after the header, in 16 bits read as a signed
// number; more than 8192 are cut to 8192, and the count field must agree.
int Expected(uint64_t size, const uint8_t* header) {
  if (size < model::kHeaderSize || !Signed(header)) return 0;
  const auto word = static_cast<uint16_t>((size - model::kHeaderSize) / 2);
  if (word == 0 || word >= 0x8000) return 0;
  const int notes = std::min<int>(word, 8192);
  return CountField(header) == notes ? notes : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kPrefix) return -1;
  const fuzz::FileBytes file{data + kPrefix, size - kPrefix, size - kPrefix + fuzz::Word32(data)};
  // LoadMelody reads the header first and judges the file only when all of
  // it came.
  if (file.size < model::kHeaderSize) return 0;
  uint8_t header[model::kHeaderSize];
  file.Read(0, sizeof header, header);

  const int count = model::AcceptMelodyFile(file.DosSize(), header);
  FUZZ_CHECK(count == Expected(file.DosSize(), header));
  if (count == 0) return 0;
  FUZZ_CHECK(count >= 1 && count <= model::kMaxNotes);
  FUZZ_CHECK(count == CountField(header));
  FUZZ_CHECK(model::kHeaderSize + 2 * static_cast<uint64_t>(count) <= file.size);
  // Below 8192 notes and the wrap a melody file is a block file as well.
  if (file.size < model::kHeaderSize + 2 * 8192)
    FUZZ_CHECK(model::AcceptBlockFile(file.DosSize(), header) == count);

  // The copy: the notes into the image from note 1, the header left alone.
  // The image is allocated on its own so that ASan sees a copy past it.
  static const auto image = std::make_unique<model::MelodyImage>();
  static const auto untouched = [] {
    auto bytes = std::make_unique<model::MelodyImage>();
    bytes->bytes.fill(kUntouched);
    return bytes;
  }();
  image->bytes = untouched->bytes;
  const std::size_t note_bytes = 2 * static_cast<std::size_t>(count);
  file.Read(model::kHeaderSize, note_bytes, image->NoteBytes(1));

  FUZZ_CHECK(std::memcmp(image->bytes.data(), untouched->bytes.data(), model::kHeaderSize) == 0);
  FUZZ_CHECK(file.Holds(image->NoteBytes(1), model::kHeaderSize, note_bytes));
  FUZZ_CHECK(std::memcmp(image->NoteBytes(count + 1), untouched->NoteBytes(count + 1),
                         2 * static_cast<std::size_t>(model::kMaxNotes - count)) == 0);
  return 0;
}
