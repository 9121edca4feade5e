// Writes the file fuzzers' first inputs into DIR/load_melody,
// DIR/melody_file and DIR/block_file: a melody and a block as the editor
// saves them, the shapes the file rules single out (a stray byte, too
// short, 8192 and more, sizes that wrap), and files of the other formats.
#include <fstream>
#include <iterator>
#include <string>

#include "harness.h"
#include "score.h"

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

// Four bytes, low first.
std::string Word32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// The block_file scene: note count, cursor, flags, then the zeros after the
// file or the block's length.
std::string Scene(unsigned count, unsigned cursor, unsigned flags, uint32_t extra) {
  return std::string{static_cast<char>(count), static_cast<char>(count >> 8),
                     static_cast<char>(cursor - 1), static_cast<char>((cursor - 1) >> 8),
                     static_cast<char>(flags)} +
         Word32(extra);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  for (const char* target : {"load_melody", "melody_file", "block_file"})
    fs::create_directories(out / target);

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
  // Files of the other formats the editor reads.
  Seed(load, "ringtone", "part:d=8,o=6,b=180:c,e,g,4c7");
  Seed(load, "play", "10 PLAY \"T180 O3 L8 CEG P4 >C\"\n");
  const uint8_t midi[] = {'M', 'T', 'h', 'd',  0,  0, 0, 6,    0,  0,    0,  1,    0,    96,
                          'M', 'T', 'r', 'k',  0,  0, 0, 20,   0,  0x90, 60, 80,   0,    0x90,
                          67,  80,  96,  0x80, 60, 0, 0, 0x80, 67, 0,    0,  0xFF, 0x2F, 0};
  Seed(load, "midi", std::string(std::begin(midi), std::end(midi)));

  // The same shapes for the lean melody target, whose first four bytes say
  // how many zeros follow the file's bytes; and a size past 4 GiB.
  const fs::path lean = out / "melody_file";
  Seed(lean, "saved", Word32(0) + melody);
  Seed(lean, "stray-byte", Word32(0) + melody + "x");
  Seed(lean, "too-short", Word32(0) + melody.substr(0, 36));
  Seed(lean, "count-8192-and-more", Word32(2 * 9000) + WithCount(header, 8192));
  Seed(lean, "wraps", Word32(65571 - model::kHeaderSize) + WithCount(header, 0x8000));
  Seed(lean, "past-4-gib", Word32(0xFFFFFFFF) + header);

  const fs::path block_seeds = out / "block_file";
  Seed(block_seeds, "into-the-middle", Scene(10, 5, 0, 0) + block);
  Seed(block_seeds, "into-nothing", Scene(0, 1, 0, 0) + block);
  Seed(block_seeds, "at-the-end-failing", Scene(8192, 8000, 1, 0) + block);
  Seed(block_seeds, "short", Scene(3, 3, 0, 0) + block.substr(0, 36));
  // 32768 notes, nearly all of them zeros after the file.
  Seed(block_seeds, "huge", Scene(100, 50, 0, 65536) + WithCount(header, 0x8000));
  Seed(block_seeds, "any-length", Scene(8000, 100, 2, 300) + block);
  return 0;
}
