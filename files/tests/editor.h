// The editor started in a directory of its own, driven by key scripts.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "entry.h"
#include "program.h"
#include "shell.h"
#include "sim.h"

namespace files {

struct Editor {
  std::filesystem::path dir;
  platform::Machine m;
  Program p{m};
  Editor() {
    static int made = 0;
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '-');  // parameterised tests
    dir = std::filesystem::temp_directory_path() / ("sonatrix-files-" + std::to_string(::getpid()) +
                                                    "-" + std::to_string(++made) + "-" + test);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    m.set_dos_root(dir);
    shell::StartUp(p);
  }
  ~Editor() { std::filesystem::remove_all(dir); }
  // Runs a key script from now on; true if the editor quit on its own.
  bool Run(const std::string& text, std::vector<sim::Probe> probes = {}) {
    std::string error;
    EXPECT_TRUE(sim::Drive(
        m, text, [&] { shell::RunPass(p); }, error, std::move(probes)))
        << error;
    // Quit gives the keyboard vector back; the script's end leaves it.
    return m.GetVector(platform::vec::kKeyboard) != platform::Vector{&entry::KeyboardHook, &p};
  }
  std::string File(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace files
