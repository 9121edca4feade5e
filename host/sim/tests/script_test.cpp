/*
 * Checks key scripts at two levels: parsed in memory into timed events, and run from files through
 * the tool's Main. The parser tests flatten the events into one string, so order and times are
 * compared together. The tool tests each write scripts into a TempDir, call Main with a command
 * line's arguments, and look at the exit code or the output files before the directory goes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

std::string Describe(const Script& s) {
  std::ostringstream out;
  for (const Event& e : s.events) {
    // Half the divisor is added so the division rounds to the nearest ms; an event a fraction of a
    // clock short of 30 ms would otherwise print as 29.
    const uint64_t ms = (e.clock * 1000 + platform::kPitHz / 2) / platform::kPitHz;
    switch (e.action) {
      case Action::Press: out << "P" << std::hex << int(e.key.make) << std::dec; break;
      case Action::Release: out << "R" << std::hex << int(e.key.make) << std::dec; break;
      case Action::MouseMove: out << "M" << e.x << "," << e.y; break;
      case Action::MouseButtons: out << "B" << int(e.buttons); break;
      case Action::Shot: out << "S:" << e.file; break;
      case Action::End: out << "E"; break;
    }
    out << "@" << ms << " ";
  }
  return out.str();
}

Script Parse(const std::string& text) {
  Script s;
  std::string error;
  EXPECT_TRUE(ParseScript(text, s, error)) << error;
  return s;
}

// A tap takes 60 ms, 30 down and 30 up, so in "tap A B" the second key goes down at 60 and the
// script ends at 120. A capital adds Shift (2a), pressed together with its letter and let go 30 ms
// after it.
TEST(Script, TimesEveryCommand) {
  struct Case {
    const char* script;
    const char* events;
  } cases[] = {
      {"tap A B", "P1e@0 R1e@30 P30@60 R30@90 E@120 "},
      {"# comment\n\nwait 10\npress Up\nrelease Up", "P48@10 R48@10 E@10 "},
      {"mouse 100 300\nclick right\nleft down\nshot a.png",
       "M100,300@0 B2@0 B0@30 B1@60 S:a.png@60 E@60 "},
      {"type aB", "P1e@0 R1e@30 P2a@60 P30@60 R30@90 R2a@120 E@120 "},
      // Held past half a second a key repeats ten times a second.
      {"hold E 800", "P12@0 P12@500 P12@600 P12@700 R12@800 E@800 "},
      // Only the newest key held repeats.
      {"press A\nwait 700\npress B\nwait 300\nrelease A\nrelease B",
       "P1e@0 P1e@500 P1e@600 P30@700 R1e@1000 R30@1000 E@1000 "},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(Parse(c.script)), c.events) << c.script;
}

TEST(Script, FaultsNameTheirLine) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"wait 10\nfrobnicate", "2: unknown command 'frobnicate'"},
      {"tap A Nope", "1: unknown key 'Nope'"},
      {"\n\nwait soon", "3: wait needs a time in ms"},
      {"left sideways", "1: left needs down or up"},
      {"hold A", "1: hold needs a key and a time in ms"},
      {"mouse 1", "1: mouse needs X and Y"},
      {"type caf\xc3\xa9", "1: cannot type '\xc3'"},
  };
  for (const auto& c : cases) {
    Script s;
    std::string error;
    EXPECT_FALSE(ParseScript(c.script, s, error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
}

// Must be made inside a running test: its name is part of the path, and current_test_info is null
// outside one.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() /
           ("sonatrix-sim-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return (path / name).string();
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// The argv pointers lead into the strings of args, so the program name goes in before they are
// taken; inserting it later would move the strings.
int RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "sonatrix-sim");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return Main(static_cast<int>(argv.size()), argv.data());
}

// Each byte passes through uint8_t so that 0x80 and up is not sign-extended; the top one is
// widened to uint32_t because shifting it by 24 could overflow int.
uint32_t Le32(const std::string& s, std::size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

TEST(SimTool, RunsAScriptAndWritesPictureSoundAndTrace) {
  TempDir dir;
  const std::string shot = (dir.path / "screen.png").string();
  const std::string script =
      dir.Write("s.txt", "wait 200\nshot " + shot + "\nwait 50\ntap F10\nwait 1000\n");
  const std::string wav = (dir.path / "out.wav").string();
  const std::string trace = (dir.path / "out.trace").string();
  ASSERT_EQ(RunTool({"--dir", dir.path.string(), "--wav", wav, "--trace", trace, script}), 0);

  const std::string png = dir.Read("screen.png");
  // 33 bytes are the 8-byte signature and the whole IHDR chunk (4 length, 4 type, 13 data, 4
  // checksum), so more must follow.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png.substr(12, 4), "IHDR");

  const std::string w = dir.Read("out.wav");
  ASSERT_GE(w.size(), 44u);
  EXPECT_EQ(w.substr(0, 4), "RIFF");
  EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(w, 24), 48000u);
  EXPECT_EQ(Le32(w, 40), w.size() - 44);
  // F10 went down at 250 ms and the editor quit on it.
  const double seconds = (w.size() - 44) / 2 / 48000.0;
  // Had F10 not ended the program, the script would run to 200 + 50 + 60 + 1000 = 1310 ms, about
  // 1.31 s of sound.
  EXPECT_NEAR(seconds, 0.25, 0.01);
}

TEST(SimTool, TheSameScriptGivesTheSameBytes) {
  TempDir dir;
  const std::string script = dir.Write("s.txt", "wait 30\ntap X Z\nhold GrayPlus 700\nwait 100\n");
  std::string first_wav, first_trace;
  for (int run = 0; run < 2; ++run) {
    const std::string wav = (dir.path / "out.wav").string();
    const std::string trace = (dir.path / "out.trace").string();
    ASSERT_EQ(RunTool({"--dir", dir.path.string(), "--wav", wav, "--trace", trace, script}), 0);
    if (run == 0) {
      first_wav = dir.Read("out.wav");
      first_trace = dir.Read("out.trace");
    } else {
      EXPECT_EQ(dir.Read("out.wav"), first_wav);
      EXPECT_EQ(dir.Read("out.trace"), first_trace);
    }
  }
}

// Four refusals return 2: an unknown script command, a --dir that does not exist, --dir without a
// value, and a script file that is not there.
TEST(SimTool, RefusesABadScriptOrDirectory) {
  TempDir dir;
  const std::string bad = dir.Write("bad.txt", "wait 10\nwiggle\n");
  EXPECT_EQ(RunTool({bad}), 2);
  const std::string good = dir.Write("good.txt", "wait 10\n");
  EXPECT_EQ(RunTool({"--dir", (dir.path / "missing").string(), good}), 2);
  EXPECT_EQ(RunTool({"--dir"}), 2);
  EXPECT_EQ(RunTool({(dir.path / "none.txt").string()}), 2);
}

}  // namespace
}  // namespace sim
