#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "../private/dos_files_internal.h"
#include "host_limits.h"
#include "platform.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Each test gets a sandbox with the root of C: inside it, so that anything
// escaping the root would show up next to it.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    sandbox_ = fs::temp_directory_path() /
               ("sonatrix-dos-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(sandbox_);
    root_ = sandbox_ / "root";
    fs::create_directories(root_);
    dos_ = std::make_unique<DosFiles>(root_);
  }
  void TearDown() override {
    dos_.reset();
    fs::remove_all(sandbox_);
  }

  void Put(const std::string& rel, const std::string& content) {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  std::string Get(const std::string& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::set<std::string> Listing(const fs::path& dir) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }
  // The whole content of a file read through the DOS services, or "<error N>".
  std::string ReadAll(const std::string& dos_name) {
    uint16_t h = 0;
    if (const uint16_t code = dos_->Open(dos_name, h))
      return "<error " + std::to_string(code) + ">";
    std::string out(4096, '\0');
    uint32_t done = 0;
    EXPECT_EQ(dos_->Read(h, out.data(), static_cast<uint32_t>(out.size()), done), 0);
    EXPECT_EQ(dos_->Close(h), 0);
    out.resize(done);
    return out;
  }

  fs::path sandbox_, root_;
  std::unique_ptr<DosFiles> dos_;
};

TEST_F(DosFilesTest, RoundTripKeepsBytesAndSizeLeavesThePositionAlone) {
  std::string data;
  for (int i = 0; i < 39; ++i) data += static_cast<char>(i * 7);  // zeros included
  uint16_t h = 0;
  ASSERT_EQ(dos_->Create("SONG.MUS", h), 0);
  EXPECT_GE(h, 5);
  ASSERT_EQ(dos_->Write(h, data.data(), static_cast<uint32_t>(data.size())), 0);
  uint32_t size = 0;
  EXPECT_EQ(dos_->Size(h, size), 0);
  EXPECT_EQ(size, 39u);
  ASSERT_EQ(dos_->Close(h), 0);
  EXPECT_EQ(Get("SONG.MUS"), data);

  ASSERT_EQ(dos_->Open("SONG.MUS", h), 0);
  ASSERT_EQ(dos_->Size(h, size), 0);
  EXPECT_EQ(size, 39u);
  char buf[100];
  uint32_t done = 0;
  ASSERT_EQ(dos_->Read(h, buf, 32, done), 0);
  ASSERT_EQ(done, 32u);
  EXPECT_EQ(std::string(buf, 32), data.substr(0, 32));
  // Past the end: a short count, still a success, then nothing at all.
  ASSERT_EQ(dos_->Read(h, buf, sizeof buf, done), 0);
  EXPECT_EQ(done, 7u);
  EXPECT_EQ(std::string(buf, 7), data.substr(32));
  EXPECT_EQ(dos_->Read(h, buf, sizeof buf, done), 0);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(dos_->Close(h), 0);

  // Create over an existing file truncates it.
  ASSERT_EQ(dos_->Create("SONG.MUS", h), 0);
  EXPECT_EQ(dos_->Size(h, size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(dos_->Close(h), 0);
  EXPECT_EQ(Get("SONG.MUS"), "");
}

TEST_F(DosFilesTest, ExistingNamesAreFoundWhateverTheirHostCase) {
  Put("song.mus", "s");
  Put("Tunes/x.mus", "x");
  Put("Tunes/Deep/Y.Mus", "y");
  const struct {
    const char* name;
    const char* content;
  } cases[] = {
      {"SONG.MUS", "s"},
      {"C:SONG.MUS", "s"},
      {"c:\\song.mus", "s"},
      {"\\SONG.MUS", "s"},
      {"C:/SONG.MUS", "s"},
      {".\\SONG.MUS", "s"},
      {"SONG.MUS.", "s"},  // a trailing dot is an empty extension
      {"TUNES\\..\\SONG.MUS", "s"},
      {"C:\\TUNES\\X.MUS", "x"},
      {"TUNES/DEEP\\Y.MUS", "y"},
      {"\\TUNES\\.\\DEEP\\..\\X.MUS", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAll(c.name), c.content) << c.name;
}

TEST_F(DosFilesTest, CreateReusesACaseVariantElseKeepsTheNameAsTyped) {
  Put("song.mus", "old");
  fs::create_directory(root_ / "Tunes");
  uint16_t h = 0;
  ASSERT_EQ(dos_->Create("SONG.MUS", h), 0);
  ASSERT_EQ(dos_->Write(h, "new", 3), 0);
  ASSERT_EQ(dos_->Close(h), 0);
  EXPECT_EQ(Get("song.mus"), "new");

  for (const char* name : {"C:\\TUNES\\NEW.MUS", "Mixed.Mus", "BARE."}) {
    ASSERT_EQ(dos_->Create(name, h), 0) << name;
    ASSERT_EQ(dos_->Close(h), 0);
  }
  EXPECT_EQ(Listing(root_), (std::set<std::string>{"song.mus", "Tunes", "Mixed.Mus", "BARE"}));
  EXPECT_EQ(Listing(root_ / "Tunes"), std::set<std::string>{"NEW.MUS"});
}

TEST_F(DosFilesTest, ExactSpellingWinsAndCaseVariantsAreChosenDeterministically) {
  Put("song.mus", "lower");
  Put("SONG.MUS", "upper");
  Put("Song.Mus", "mixed");
  EXPECT_EQ(ReadAll("SONG.MUS"), "upper");
  EXPECT_EQ(ReadAll("Song.Mus"), "mixed");
  EXPECT_EQ(ReadAll("sONG.mUS"), "upper");  // no exact one: the first in byte order
  // A path step takes the directory among its variants, not the plain file.
  Put("tunes", "a file");
  Put("Tunes/x.mus", "x");
  EXPECT_EQ(ReadAll("TUNES\\X.MUS"), "x");
}

TEST_F(DosFilesTest, NoNameReachesOutsideTheRoot) {
  fs::create_directory(root_ / "Tunes");
  uint16_t h = 0;
  for (const char* name : {"..\\..\\X.MUS", "C:..\\Y.MUS", "\\..\\TUNES\\..\\..\\Z.MUS"}) {
    ASSERT_EQ(dos_->Create(name, h), 0) << name;
    ASSERT_EQ(dos_->Close(h), 0);
  }
  EXPECT_EQ(Listing(root_), (std::set<std::string>{"Tunes", "X.MUS", "Y.MUS", "Z.MUS"}));

  const std::string odd[] = {
      "/etc/passwd",
      "..\\..\\..\\..\\..\\..\\..\\..\\ETC\\PASSWD",
      "C:\\..\\..\\",
      std::string("X\0/../../Y", 10),
      "\\\\HOST\\SHARE\\X",
      "...\\X",
      "..",
      "C:",
      "C:.",
      std::string(300, 'A'),
      "TUNES\\" + std::string(300, '.') + "\\X",
      "\xff\xfe.MUS",
      "A:..\\..\\X",
  };
  for (const auto& name : odd) {
    fs::path out;
    if (dos_->Resolve(name, out, false) == 0) {
      const auto rel = out.lexically_normal().lexically_relative(root_);
      EXPECT_FALSE(rel.empty() || *rel.begin() == "..") << name << " -> " << out;
    }
    if (dos_->Create(name, h) == 0) dos_->Close(h);
  }
  EXPECT_EQ(Listing(sandbox_), std::set<std::string>{"root"});
}

TEST_F(DosFilesTest, FailuresGiveTheirDosCodes) {
  Put("SONG.MUS", "s");
  fs::create_directory(root_ / "TUNES");
  enum Op { kOpen, kCreate };
  const struct {
    Op op;
    const char* name;
    uint16_t code;
  } cases[] = {
      {kOpen, "A:SONG.MUS", 15},
      {kCreate, "D:\\X.MUS", 15},
      {kOpen, "NOPE\\X.MUS", 3},
      {kCreate, "NOPE\\X.MUS", 3},
      {kCreate, "SONG.MUS\\X.MUS", 3},  // a file used as a directory
      {kOpen, "MISSING.MUS", 2},
      {kOpen, "TUNES\\MISSING.MUS", 2},
      {kOpen, "", 3},
      {kCreate, "", 3},
      {kCreate, "C:", 3},
      {kCreate, "TUNES\\", 3},
      {kOpen, "C:\\", 3},
      {kCreate, "TUNES\\..", 3},
      {kOpen, "TUNES", 5},
      {kCreate, "tunes", 5},
      {kCreate, "*.MUS", 3},
      {kOpen, "S?NG.MUS", 3},
      {kCreate, "A|B.MUS", 3},
      {kCreate, "A\"B.MUS", 3},
  };
  for (const auto& c : cases) {
    uint16_t h = 0xBEEF;
    const uint16_t code = c.op == kOpen ? dos_->Open(c.name, h) : dos_->Create(c.name, h);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(h, 0xBEEF) << c.name;
  }
  EXPECT_EQ(Listing(root_), (std::set<std::string>{"SONG.MUS", "TUNES"}));
  // No failure kept a handle.
  std::vector<uint16_t> handles(DosFiles::kMaxHandles);
  for (auto& h : handles) EXPECT_EQ(dos_->Open("SONG.MUS", h), 0);
}

TEST_F(DosFilesTest, HandlesRunOutAndAreReused) {
  Put("SONG.MUS", "keep");
  std::vector<uint16_t> handles(DosFiles::kMaxHandles);
  for (auto& h : handles) ASSERT_EQ(dos_->Open("SONG.MUS", h), 0);
  EXPECT_EQ(std::set<uint16_t>(handles.begin(), handles.end()).size(), handles.size());
  for (uint16_t h : handles) EXPECT_GE(h, 5);

  uint16_t extra = 0;
  EXPECT_EQ(dos_->Open("SONG.MUS", extra), 4);
  EXPECT_EQ(dos_->Create("SONG.MUS", extra), 4);
  EXPECT_EQ(Get("SONG.MUS"), "keep");  // a create without a handle truncates nothing

  ASSERT_EQ(dos_->Close(handles[3]), 0);
  ASSERT_EQ(dos_->Open("SONG.MUS", extra), 0);
  EXPECT_EQ(extra, handles[3]);
  handles[3] = extra;
  for (uint16_t h : handles) EXPECT_EQ(dos_->Close(h), 0);
}

TEST_F(DosFilesTest, UnknownAndReadOnlyHandlesAreRefused) {
  Put("SONG.MUS", "keep");
  uint16_t h = 0;
  ASSERT_EQ(dos_->Open("SONG.MUS", h), 0);
  EXPECT_EQ(dos_->Write(h, "x", 1), 5);
  ASSERT_EQ(dos_->Close(h), 0);
  EXPECT_EQ(Get("SONG.MUS"), "keep");

  char buf[4];
  for (uint16_t bad : {uint16_t{0}, uint16_t{1}, uint16_t{4}, h, uint16_t{20}, uint16_t{0xFFFF}}) {
    uint32_t done = 123, size = 0;
    EXPECT_EQ(dos_->Close(bad), 6) << bad;
    EXPECT_EQ(dos_->Read(bad, buf, sizeof buf, done), 6) << bad;
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(dos_->Write(bad, buf, sizeof buf), 6) << bad;
    EXPECT_EQ(dos_->Size(bad, size), 6) << bad;
  }
}

TEST_F(DosFilesTest, FindFirstTellsMatchNoMatchAndMissingDirectory) {
  Put("song.mus", "");
  Put("README", "");
  Put("Tunes/x.mus", "");
  fs::create_directories(root_ / "Tunes" / "Sub");
  fs::create_directory(root_ / "Empty");
  const struct {
    const char* name;
    uint16_t code;
  } cases[] = {
      {"SONG.MUS", 0},
      {"C:\\song.mus", 0},
      {"SONG", 18},
      {"*.MUS", 0},
      {"*.*", 0},
      {"S?NG.*", 0},
      {"????.MUS", 0},
      {"SONG?.*", 0},   // "?" also matches the blank after a short name
      {"???.MUS", 18},  // "?" matches a blank, not a longer name
      {"S*.M?S", 0},
      {"*.TXT", 18},
      {"*", 0},  // only names without an extension: README
      {"TUNES\\*", 18},
      {"TUNES", 18},  // directories are not found with the archive attribute
      {"TUNES\\SUB", 18},
      {"TUNES\\*.*", 0},
      {"\\TUNES\\SUB\\..\\X.MUS", 0},
      {"EMPTY\\*.*", 18},
      {"EMPTY\\X.MUS", 18},
      {"NOPE\\*.*", 3},
      {"NOPE\\X.MUS", 3},
      {"SONG.MUS\\*.*", 3},
      {"T*\\X.MUS", 3},
      {"TUNES\\", 3},
      {"D:*.*", 15},
      {"A:SONG.MUS", 15},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_->FindFirst(c.name), c.code) << c.name;
}

TEST_F(DosFilesTest, AFullDiskFailsTheWrite) {
  uint16_t h = 0;
  ASSERT_EQ(dos_->Create("FULL.MUS", h), 0);
  const char data[64] = {};
  {
    host_limits::FileSizeLimit full(16);
    EXPECT_EQ(dos_->Write(h, data, sizeof data), 29);
  }
  EXPECT_EQ(dos_->Close(h), 0);
}

TEST_F(DosFilesTest, DestructorClosesOpenHandles) {
  if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd";
  auto count_fds = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  Put("SONG.MUS", "s");
  dos_.reset();
  const auto before = count_fds();
  {
    DosFiles dos(root_);
    uint16_t h = 0;
    ASSERT_EQ(dos.Open("SONG.MUS", h), 0);
    ASSERT_EQ(dos.Create("NEW.MUS", h), 0);
    EXPECT_GT(count_fds(), before);
  }
  EXPECT_EQ(count_fds(), before);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A file size limit makes writes fail with EFBIG, a full disk in miniature.
struct FileSizeLimit {
  rlimit saved{};
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit r = saved;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
};

TEST_F(DosFilesTest, AReplacingCreateTakesTheOldFilesPlaceOnlyWhenAllIsWritten) {
  Put("song.mus", "old bytes");
  fs::permissions(root_ / "song.mus", fs::perms(0640));
  uint16_t h = 0;
  ASSERT_EQ(dos_->CreateReplacing("SONG.MUS", h), 0);
  ASSERT_EQ(dos_->Write(h, "new", 3), 0);
  EXPECT_EQ(Get("song.mus"), "old bytes") << "untouched until the new bytes are complete";
  ASSERT_EQ(dos_->Close(h), 0);
  EXPECT_EQ(Get("song.mus"), "new");
  EXPECT_EQ(fs::status(root_ / "song.mus").permissions(), fs::perms(0640));
  EXPECT_EQ(Listing(root_), std::set<std::string>{"song.mus"}) << "nothing left beside it";

  ASSERT_EQ(dos_->CreateReplacing("C:\\FRESH.MUS", h), 0);
  ASSERT_EQ(dos_->Close(h), 0);
  EXPECT_TRUE(fs::exists(root_ / "FRESH.MUS"));
}

TEST_F(DosFilesTest, AFailedOrAbandonedReplacementLeavesTheOldFile) {
  Put("SONG.MUS", "old bytes");
  uint16_t h = 0;
  {
    FileSizeLimit limit(4);
    ASSERT_EQ(dos_->CreateReplacing("SONG.MUS", h), 0);
    EXPECT_EQ(dos_->Write(h, "far too many bytes", 18), doserr::kWriteFault);
  }
  EXPECT_NE(dos_->Close(h), 0) << "a save that lost bytes is not a success";
  EXPECT_EQ(Get("SONG.MUS"), "old bytes");
  EXPECT_EQ(Listing(root_), std::set<std::string>{"SONG.MUS"});

  ASSERT_EQ(dos_->CreateReplacing("SONG.MUS", h), 0);
  ASSERT_EQ(dos_->Write(h, "half", 4), 0);
  dos_->Abandon(h);
  EXPECT_EQ(Get("SONG.MUS"), "old bytes");
  EXPECT_EQ(Listing(root_), std::set<std::string>{"SONG.MUS"});
  EXPECT_EQ(dos_->CreateReplacing("NOWHERE\\SONG.MUS", h), doserr::kPathNotFound);
}

// Links out of the drive lead nowhere, whichever way names are resolved; a
// link that stays inside works where the kernel can keep it inside.
class DriveWall : public DosFilesTest, public ::testing::WithParamInterface<dosfs::Resolver> {
 protected:
  void SetUp() override {
    DosFilesTest::SetUp();
    dos_ = std::make_unique<DosFiles>(root_, GetParam());
    outside_ = sandbox_ / "outside";
    fs::create_directories(outside_);
    std::ofstream(outside_ / "SECRET.MUS", std::ios::binary) << "secret";
    Put("SONG.MUS", "song");
    fs::create_symlink("../outside/SECRET.MUS", root_ / "LINK.MUS");
    fs::create_symlink(outside_ / "SECRET.MUS", root_ / "ABS.MUS");
    fs::create_symlink("../outside", root_ / "SUB");
    fs::create_symlink("SONG.MUS", root_ / "INSIDE.MUS");
  }
  fs::path outside_;
};

TEST_P(DriveWall, NoLinkLeadsOutOfTheDrive) {
  for (const char* name : {"LINK.MUS", "ABS.MUS", "SUB\\SECRET.MUS", "link.mus"})
    EXPECT_NE(ReadAll(name), "secret") << name;
  uint16_t h = 0;
  for (const char* name : {"SUB\\NEW.MUS", "LINK.MUS", "ABS.MUS"}) {
    if (dos_->Create(name, h) == 0) dos_->Close(h);
    if (dos_->CreateReplacing(name, h) == 0) {
      dos_->Write(h, "x", 1);
      dos_->Close(h);
    }
  }
  EXPECT_EQ(Listing(outside_), std::set<std::string>{"SECRET.MUS"});
  std::ifstream in(outside_ / "SECRET.MUS");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret");
  EXPECT_EQ(dos_->FindFirst("SUB\\*.*"), doserr::kPathNotFound);
  EXPECT_EQ(dos_->FindFirst("SUB\\SECRET.MUS"), doserr::kPathNotFound);

  const bool links_inside = GetParam() == dosfs::Resolver::kBeneath;
  EXPECT_EQ(ReadAll("INSIDE.MUS") == "song", links_inside);
}

// A link that cannot be followed within the drive holds its name: it is
// not written over by a save either, and Resolve names no host path that
// the host would follow out of the drive.
TEST_P(DriveWall, ALinkThatCannotBeFollowedIsNeitherReplacedNorNamed) {
  fs::create_symlink("../outside/NEW.MUS", root_ / "DANGOUT.MUS");
  fs::create_symlink("LOOP.MUS", root_ / "LOOP.MUS");
  for (const char* name : {"LINK.MUS", "ABS.MUS", "DANGOUT.MUS", "LOOP.MUS"}) {
    uint16_t h = 0;
    EXPECT_EQ(dos_->CreateReplacing(name, h), doserr::kAccessDenied) << name;
    EXPECT_EQ(dos_->Create(name, h), doserr::kAccessDenied) << name;
    EXPECT_TRUE(fs::is_symlink(root_ / name)) << name;
    for (const bool must_exist : {false, true}) {
      fs::path out;
      EXPECT_NE(dos_->Resolve(name, out, must_exist), 0) << name << " -> " << out;
    }
  }
  EXPECT_EQ(Listing(outside_), std::set<std::string>{"SECRET.MUS"});
}

INSTANTIATE_TEST_SUITE_P(Resolvers, DriveWall,
                         ::testing::Values(dosfs::Resolver::kBeneath, dosfs::Resolver::kNoLinks),
                         [](const auto& info) {
                           return info.param == dosfs::Resolver::kBeneath ? "Beneath" : "NoLinks";
                         });

// Only regular files are DOS files: a terminal or FIFO behind a name would
// block the program in a read that nothing can end.
TEST_F(DosFilesTest, DevicesAndFifosAreRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((root_ / "PIPE.MUS").c_str(), 0644), 0);
  const int pty = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (pty >= 0 && ::grantpt(pty) == 0 && ::unlockpt(pty) == 0)
    fs::create_symlink(::ptsname(pty), root_ / "TTY.MUS");
  uint16_t h = 0;
  EXPECT_EQ(dos_->Open("PIPE.MUS", h), doserr::kAccessDenied);
  EXPECT_EQ(dos_->Create("PIPE.MUS", h), doserr::kAccessDenied);
  EXPECT_EQ(dos_->CreateReplacing("PIPE.MUS", h), doserr::kAccessDenied);
  if (pty >= 0) {
    EXPECT_NE(dos_->Open("TTY.MUS", h), 0);
    ::close(pty);
  }
  // As root a device node can sit in the drive itself.
  if (::mknod((root_ / "NULL.MUS").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
    EXPECT_EQ(dos_->Open("NULL.MUS", h), doserr::kAccessDenied);
    EXPECT_EQ(dos_->Create("NULL.MUS", h), doserr::kAccessDenied);
  }
  EXPECT_EQ(dos_->FindFirst("PIPE.MUS"), doserr::kNoMoreFiles) << "no file by that name";
}

// DOS's read-only attribute holds for everyone, root included.
TEST_F(DosFilesTest, AReadOnlyFileIsNeverWrittenOver) {
  Put("SONG.MUS", "old");
  fs::permissions(root_ / "SONG.MUS", fs::perms(0444));
  uint16_t h = 0;
  EXPECT_EQ(dos_->Create("SONG.MUS", h), doserr::kAccessDenied);
  EXPECT_EQ(dos_->CreateReplacing("SONG.MUS", h), doserr::kAccessDenied);
  EXPECT_EQ(Get("SONG.MUS"), "old");
  EXPECT_EQ(ReadAll("SONG.MUS"), "old") << "it can still be read";
}

// A name as long as the host takes can be saved, first and over again: the
// hidden name the bytes wait under must be one the host takes too. A longer
// one fails at once, not after the bytes are written.
TEST_F(DosFilesTest, TheLongestNameTheHostTakesCanBeSavedAndNoLonger) {
  const std::string name = std::string(252, 'A') + ".MU";  // 255 bytes
  for (const char* content : {"first", "second"}) {
    uint16_t h = 0;
    ASSERT_EQ(dos_->CreateReplacing(name, h), 0);
    ASSERT_EQ(dos_->Write(h, content, static_cast<uint32_t>(std::strlen(content))), 0);
    EXPECT_EQ(dos_->Close(h), 0) << content;
    EXPECT_EQ(Get(name), content);
  }
  EXPECT_EQ(Listing(root_), std::set<std::string>{name});

  // One byte more is no name at all, refused before anything is written.
  const std::string longer = name + "S";
  uint16_t h = 0;
  EXPECT_EQ(dos_->CreateReplacing(longer, h), doserr::kPathNotFound);
  EXPECT_EQ(dos_->Create(longer, h), doserr::kPathNotFound);
  EXPECT_EQ(dos_->Open(longer, h), doserr::kPathNotFound);
}

// A save the program never finished, killed or crashed, leaves the old file
// and nothing beside it; one left by an older program goes at the next save.
TEST_F(DosFilesTest, AKilledSaveLeavesNothingBehind) {
  Put("SONG.MUS", "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DosFiles dos(root_);
    uint16_t h = 0;
    if (dos.CreateReplacing("SONG.MUS", h) == 0) dos.Write(h, "half a son", 10);
    ::_exit(0);  // no destructor, no close: as if killed
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(Get("SONG.MUS"), "old");
  EXPECT_EQ(Listing(root_), std::set<std::string>{"SONG.MUS"});

  Put(".SONG.MUS.a1B2c3", "stale");
  Put(".OTHER.MUS.a1B2c3", "not ours to remove");
  uint16_t h = 0;
  ASSERT_EQ(dos_->CreateReplacing("SONG.MUS", h), 0);
  ASSERT_EQ(dos_->Write(h, "new", 3), 0);
  ASSERT_EQ(dos_->Close(h), 0);
  EXPECT_EQ(Get("SONG.MUS"), "new");
  EXPECT_EQ(Listing(root_), (std::set<std::string>{"SONG.MUS", ".OTHER.MUS.a1B2c3"}));
}

}  // namespace
}  // namespace platform
