// Writes the fuzzers' first inputs into DIR/load_melody and DIR/read_block:
// a melody and a block as the editor saves them, and the shapes the file
// rules single out (a stray byte, too short, 8192 and more, sizes that wrap).
#include <fstream>
#include <iterator>
#include <string>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Seed(const fs::path& dir, const std::string& name, const std::string& bytes) {
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string WithCount(std::string file, unsigned count) {
  file[model::kCountOffset] = static_cast<char>(count & 0xFF);
  file[model::kCountOffset + 1] = static_cast<char>(count >> 8);
  return file;
}

// The read_block scene: note count, cursor, block shown, KiB of zeros after.
std::string Scene(unsigned count, unsigned cursor, bool shown, unsigned hole_kib) {
  return {static_cast<char>(count), static_cast<char>(count >> 8), static_cast<char>(cursor - 1),
          static_cast<char>((cursor - 1) >> 8), static_cast<char>(hole_kib << 1 | shown)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out / "load_melody");
  fs::create_directories(out / "read_block");

  fuzz::Editor ed;
  Program& p = ed.p;
  const uint8_t pitches[] = {13, 0, 25, 37, 63, 1, 49};
  for (uint8_t pitch : pitches)
    score::StoreNote(p, {static_cast<uint8_t>(0x04 | (pitch % 4) << 4), pitch});
  p.editor.Modified = true;
  p.files.MelodyFileName = "SEED.MUS";
  ed.Ready();
  files::SaveMelody(p);
  p.editor.BlockShown = true;
  p.editor.BlockBegin = 2;
  p.editor.BlockEnd = 4;
  p.files.BlockFileName = "BLOCK.MUS";
  ed.Ready();
  files::WriteBlock(p);
  const std::string melody = Slurp(ed.dir / "SEED.MUS");
  const std::string block = Slurp(ed.dir / "BLOCK.MUS");
  FUZZ_CHECK(melody.size() == model::kHeaderSize + 2 * std::size(pitches));
  FUZZ_CHECK(block.size() == model::kHeaderSize + 2 * 3);
  const std::string header = melody.substr(0, model::kHeaderSize);

  const fs::path load = out / "load_melody";
  Seed(load, "saved", melody);
  Seed(load, "stray-byte", melody + "x");
  Seed(load, "too-short", melody.substr(0, 36));
  Seed(load, "empty", "");
  Seed(load, "count-8192-and-more", WithCount(header, 8192) + std::string(2 * 9000, '\x04'));
  // (65571 - 35) / 2 = 32768 reads as -32768.
  Seed(load, "wraps", WithCount(header, 0x8000) + std::string(65571 - model::kHeaderSize, '\0'));

  const fs::path read = out / "read_block";
  Seed(read, "into-the-middle", Scene(10, 5, false, 0) + block);
  Seed(read, "into-nothing", Scene(0, 1, false, 0) + block);
  Seed(read, "at-the-end-shown", Scene(8192, 8000, true, 0) + block);
  Seed(read, "short", Scene(3, 3, false, 0) + block.substr(0, 36));
  // 32768 notes, nearly all of them in the hole.
  Seed(read, "huge", Scene(100, 50, true, 64) + WithCount(header, 0x8000));
  return 0;
}
