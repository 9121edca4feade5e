// One editor for a whole fuzzing run: each input is put in a file and read
// through the editor's own command, answered by a host that presses Enter
// at the name dialog and Esc at every box after it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "files.h"
#include "keyboard.h"
#include "program.h"
#include "score.h"
#include "shell.h"

namespace fuzz {

// A broken invariant is a crash, so libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

class Answers : public platform::Host {
 public:
  void Reset() { named_ = false; }
  void OnPoll(platform::Machine& m, platform::PollKind kind) override {
    if (kind != platform::PollKind::KeyWait) return;
    if (!named_) {
      m.BiosStoreKey(0x0D, 0x1C);  // Enter takes the offered name
      named_ = true;
    } else {
      m.BiosStoreKey(0x1B, 0x01);  // Esc leaves the error box and the command
    }
  }

 private:
  bool named_ = false;
};

struct Editor {
  std::filesystem::path dir;
  platform::Machine m;
  Program p{m};
  Answers answers;

  Editor() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "sonatrix-fuzz-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    dir = pattern;
    m.set_dos_root(dir);
    shell::StartUp(p);
    m.set_host(&answers);
  }
  ~Editor() {
    m.set_host(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // The file `name` holds `size` bytes of `data`, then `zeros` more bytes
  // that take no room on disk (a hole), so that huge files cost nothing.
  void Put(const char* name, const uint8_t* data, std::size_t size, off_t zeros = 0) {
    const std::string path = (dir / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd, data + done, size - done);
      FUZZ_CHECK(n > 0);
      done += static_cast<std::size_t>(n);
    }
    if (zeros > 0) FUZZ_CHECK(::ftruncate(fd, static_cast<off_t>(size) + zeros) == 0);
    ::close(fd);
  }

  // Starts the next command with nothing typed ahead.
  void Ready() {
    keyboard::FlushKeyboard(m, p.keyboard);
    answers.Reset();
  }

  // The melody as the editor holds it after entering `count` notes, each
  // note's bytes telling where it stood.
  void Melody(int count, int cursor) {
    model::EditorState& e = p.editor;
    e.NoteCount = static_cast<int16_t>(count);
    for (int i = 1; i <= model::kMaxNotes; ++i) {
      p.image->Attribute(i) = static_cast<uint8_t>(i);
      p.image->Pitch(i) = static_cast<uint8_t>(i >> 8);
    }
    e.BlockShown = false;
    e.BlockBegin = e.BlockEnd = 0;
    score::ResetScore(p);
    e.Cursor = static_cast<int16_t>(cursor);
    if (cursor > 0) score::ShowNote(p, cursor);
    e.Modified = count > 0;
  }
};

}  // namespace fuzz
