// Writing files when the disk says no: the error box names the cause, the
// old file stays as it was, Esc gives up with the melody untouched, and
// Enter tries again once the cause is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "box_text.h"
#include "dialogs.h"
#include "editor_harness.h"
#include "files.h"
#include "host_limits.h"
#include "program.h"
#include "sim.h"

namespace files {
namespace {

namespace fs = std::filesystem;
using editor_harness::Editor;
using editor_harness::NearEnd;

// Every file under `dir` with its bytes; temporary files included.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    tree[fs::relative(entry.path(), dir).string()] = s.str();
  }
  return tree;
}

std::string Listing(const std::map<std::string, std::string>& tree) {
  std::string s;
  for (const auto& [name, bytes] : tree)
    s += name + " (" + std::to_string(bytes.size()) + " bytes) ";
  return s.empty() ? "nothing" : s;
}

// Whether the error box shows `message`.
bool BoxShows(const platform::VideoMemory& shown, const Program& p, const model::Text& message) {
  return box_text::Shows(shown, p, p.colours.ErrorBoxColours, message);
}

using host_limits::FileSizeLimit;
using host_limits::HeldToFileModes;

enum class Cause { kNoDirectory, kReadOnlyDirectory, kReadOnlyFile, kFullDisk };

struct CauseCase {
  const char* name;
  Cause cause;
  const char* typed;  // the name typed, without extension
  bool old_file;      // an old file stands where the new one goes
  uint16_t code;
  const char* text;
};

const CauseCase kCauses[] = {
    {"NoDirectory", Cause::kNoDirectory, "NODIR\\X", false, 3, "Указанный путь не найден"},
    {"ReadOnlyDirectory", Cause::kReadOnlyDirectory, "RO\\X", true, 5, "Доступ отвергнут"},
    {"FullDisk", Cause::kFullDisk, "X", true, 29, "Ошибка вывода"},
    // Saving replaces the old file by a rename, which must not get round
    // the old file's protection.
    {"ReadOnlyFile", Cause::kReadOnlyFile, "X", true, 5, "Доступ отвергнут"},
};
void PrintTo(const CauseCase& c, std::ostream* os) {
  *os << c.name;
}

struct Command {
  const char* name;
  const char* keys;
  const char* ext;
  bool com;  // asks before writing over any existing file
  std::size_t bytes;
  bool clears_modified;
};

// The melody has 3 notes, the block 2.
const Command kCommands[] = {
    {"Save", "tap F2\n", ".MUS", false, 35 + 2 * 3, true},
    {"WriteBlock", "press LAlt\ntap F2\nrelease LAlt\n", ".MUS", false, 35 + 2 * 2, false},
    {"ComFile", "press LCtrl\ntap F4\nrelease LCtrl\n", ".COM", true, 1552 + 35 + 2 * 3, true},
};
void PrintTo(const Command& c, std::ostream* os) {
  *os << c.name;
}

// The cause, made and taken away again.
class Condition {
 public:
  Condition(const fs::path& dir, const CauseCase& c, const std::string& target)
      : dir_(dir), target_(dir / target), cause_(c.cause) {
    if (cause_ == Cause::kReadOnlyDirectory) fs::create_directory(dir / "RO");
    if (c.old_file) std::ofstream(dir / target, std::ios::binary) << "old bytes";
  }
  ~Condition() { Lift(); }

  // False when this process cannot be stopped by it.
  bool Impose() {
    switch (cause_) {
      case Cause::kNoDirectory: return true;
      case Cause::kReadOnlyDirectory: {
        fs::permissions(dir_ / "RO", fs::perms(0555));
        modes_.emplace();
        const std::string probe = (dir_ / "RO" / "probe").string();
        const int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
      }
      case Cause::kReadOnlyFile: {
        fs::permissions(target_, fs::perms(0444));
        modes_.emplace();
        const int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return true;
        ::close(fd);
        return false;
      }
      case Cause::kFullDisk: limit_.emplace(16); return true;
    }
    return false;
  }
  void Lift() {
    limit_.reset();
    modes_.reset();
    if (cause_ == Cause::kReadOnlyDirectory && fs::exists(dir_ / "RO"))
      fs::permissions(dir_ / "RO", fs::perms(0755));
    if (cause_ == Cause::kReadOnlyFile && fs::exists(target_))
      fs::permissions(target_, fs::perms(0644));
    if (cause_ == Cause::kNoDirectory) fs::create_directories(dir_ / "NODIR");
  }

 private:
  fs::path dir_, target_;
  Cause cause_;
  std::optional<HeldToFileModes> modes_;
  std::optional<FileSizeLimit> limit_;
};

// The name typed and entered, and Y when the overwrite question comes.
std::string Name(const std::string& typed, bool asks) {
  return "type " + typed + "\ntap Enter\nwait 50\n" + (asks ? "tap Y\nwait 50\n" : "");
}

class WriteErrors : public ::testing::TestWithParam<std::tuple<CauseCase, Command>> {};

TEST_P(WriteErrors, ShowTheCauseKeepTheOldFileAndCanBeTriedAgain) {
  const auto& [cause, command] = GetParam();
  Editor ed({.temp_dir = true});
  ed.Run("tap E R T\nwait 50\n");
  model::EditorState& e = ed.p.editor;
  e.BlockShown = true;
  e.BlockBegin = 1;
  e.BlockEnd = 2;
  const std::string typed = cause.typed;
  std::string target = typed + command.ext;
  std::replace(target.begin(), target.end(), '\\', '/');
  Condition condition(ed.dir, cause, target);
  const auto files_before = Tree(ed.dir);
  const model::EditorState editor_before = e;
  const model::MelodyImage image_before = *ed.p.image;
  if (!condition.Impose())
    GTEST_SKIP() << cause.name << " does not stop this process (it can write there anyway)";

  const model::Text message = dialogs::IoMessage(cause.code);
  ASSERT_EQ(message.view().substr(0, model::Cp866(cause.text).length),
            model::Cp866(cause.text).view());
  int boxes = 0;
  const auto look = [&](bool lift) {
    ++boxes;
    EXPECT_TRUE(BoxShows(ed.m.video(), ed.p, message)) << "the box names the cause";
    const auto now = Tree(ed.dir);
    EXPECT_TRUE(now == files_before) << "the old file as it was and nothing beside it, not "
                                     << Listing(now) << "instead of " << Listing(files_before);
    if (lift) condition.Lift();
  };

  // The name in a directory that is not there counts as existing too, so
  // the first time the question always comes; Esc in the box gives up.
  const std::string first = command.keys + std::string("wait 50\n") + Name(typed, true);
  ed.Run(first + "tap Esc\nwait 50\n", {{NearEnd(first), [&] { look(false); }}});
  EXPECT_EQ(ed.p.files.IoCode, cause.code);
  EXPECT_TRUE(ed.p.MainLoopActive);
  EXPECT_EQ(e.NoteCount, editor_before.NoteCount);
  EXPECT_EQ(e.Modified, editor_before.Modified);
  EXPECT_EQ(e.BlockBegin, editor_before.BlockBegin);
  EXPECT_EQ(e.BlockEnd, editor_before.BlockEnd);
  EXPECT_TRUE(image_before.bytes == ed.p.image->bytes);

  // Again; the cause goes while the box shows, and Enter tries once more.
  // Save and block write ask only for a name other than the last one.
  const std::string second = command.keys + std::string("wait 50\n") + Name(typed, command.com);
  ed.Run(second + "tap Enter\nwait 50\n" + Name(typed, command.com && cause.old_file),
         {{NearEnd(second), [&] { look(true); }}});
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(ed.p.files.IoCode, 0);
  EXPECT_EQ(ed.File(target).size(), command.bytes);
  EXPECT_EQ(e.Modified, !command.clears_modified);
  auto files_after = Tree(ed.dir), expected = files_before;
  files_after.erase(target);
  expected.erase(target);
  EXPECT_TRUE(files_after == expected)
      << "only the file written has changed: " << Listing(files_after);
}

std::string CaseName(const ::testing::TestParamInfo<WriteErrors::ParamType>& info) {
  return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(, WriteErrors,
                         ::testing::Combine(::testing::ValuesIn(kCauses),
                                            ::testing::ValuesIn(kCommands)),
                         CaseName);

// A file that opens but cannot be read: the process's own memory, whose
// first page is never mapped, is a regular file that fails every read with
// an I/O error, as a bad sector would.
TEST(ReadErrors, ShowTheCauseAndLeaveAnEmptyMelody) {
  if (::access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc/self/mem";
  Editor ed;
  ed.m.set_dos_root("/proc/self");
  ed.Run("tap E R\nwait 50\n");
  const model::Text message = dialogs::IoMessage(platform::doserr::kReadFault);
  ASSERT_EQ(message.view().substr(0, model::Cp866("Ошибка ввода").length),
            model::Cp866("Ошибка ввода").view());
  bool shown = false;
  const std::string keys = "tap F3\nwait 50\ntap N\nwait 50\ntype mem.\ntap Enter\nwait 100\n";
  ed.Run(keys + "tap Esc\nwait 50\n",
         {{NearEnd(keys), [&] { shown = BoxShows(ed.m.video(), ed.p, message); }}});
  EXPECT_TRUE(shown) << "the box says the file could not be read";
  EXPECT_EQ(ed.p.files.IoCode, platform::doserr::kReadFault);
  EXPECT_EQ(ed.p.editor.NoteCount, 0);
  EXPECT_TRUE(ed.p.MainLoopActive);
}

}  // namespace
}  // namespace files
