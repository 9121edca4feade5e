// One editor for a whole fuzzing run: each input is put in a file and read
// through the editor's own command, answered by a host that presses Enter
// at the name dialog and Esc at every box after it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "files.h"
#include "fuzz_check.h"
#include "keyboard.h"
#include "program.h"
#include "shell.h"

namespace fuzz {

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

  // The file `name` holds the `size` bytes of `data`.
  void Put(const char* name, const uint8_t* data, std::size_t size) {
    const std::string path = (dir / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd, data + done, size - done);
      FUZZ_CHECK(n > 0);
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }

  // Starts the next command with nothing typed ahead.
  void Ready() {
    keyboard::FlushKeyboard(m, p.keyboard);
    answers.Reset();
  }
};

}  // namespace fuzz
