/*
 * Checks the printer at two levels. The PrintJob table turns short byte jobs into paper and
 * compares dots and height; the SpoolPrinterTest cases drive Write and EndJob in a fresh directory
 * and look at the files that remain. DecodePaper reads a picture back with zlib directly, without
 * the encoder's own code, so the two check each other. Where a printer sits in an inner scope, its
 * destructor ends the open job, and the files are read only after that.
 */
#include "spool_printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host_limits.h"

namespace printer {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// CR, then ESC J 24: at 3 units of 1/216 inch a row that is 8 rows, one strip of the head, so
// strips with this between them meet without gap or overlap.
const Bytes kStripAdvance = {0x0D, 0x1B, 0x4A, 0x18};

// The count goes low byte first, so 640 columns become 0x80, 0x02; it has two bytes, which limits
// `columns` to 65535. Modes 0 to 7 are the ones PrintJob strikes as 8-pin columns.
Bytes BitImage(const Bytes& columns, uint8_t mode = 6) {
  Bytes b = {0x1B, '*', mode, static_cast<uint8_t>(columns.size()),
             static_cast<uint8_t>(columns.size() >> 8)};
  b.insert(b.end(), columns.begin(), columns.end());
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Repeat(const Bytes& part, int times) {
  Bytes all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The struck dots as (x, y), so that a failed comparison names the places. Byte 91 is row 91 / 90
// = 1 and columns 8 to 15; blank bytes are skipped because most of a sheet is white.
std::set<std::pair<int, int>> DotsOf(const Paper& paper) {
  std::set<std::pair<int, int>> dots;
  for (std::size_t i = 0; i < paper.dots.size(); ++i) {
    if (paper.dots[i] == 0) continue;
    const int y = static_cast<int>(i / Paper::kRowBytes);
    for (int x = static_cast<int>(i % Paper::kRowBytes) * 8, end = x + 8; x < end; ++x)
      if (paper.Dot(x, y)) dots.insert({x, y});
  }
  return dots;
}

// A file that can't be opened reads as empty, so comparing it with a job's bytes fails instead of
// throwing.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The paper back out of a PNG as PaperPng writes them: 1-bit grey, one
// IDAT, no filters. Every chunk's CRC must hold.
::testing::AssertionResult DecodePaper(const Bytes& file, Paper& paper) {
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || !std::equal(signature.begin(), signature.end(), file.begin()))
    return ::testing::AssertionFailure() << "no PNG signature";
  auto be32 = [&](std::size_t at) {
    return uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 | uint32_t{file[at + 2]} << 8 |
           file[at + 3];
  };
  int width = 0;
  Bytes packed;
  std::string last;
  // Length, type and CRC take 12 bytes besides the data, so a chunk without data, such as IEND,
  // still fits at the very end of the file.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = be32(at);
    // Must come before the CRC and the data are touched, as both are found through `length`.
    if (at + 12 + length > file.size()) return ::testing::AssertionFailure() << "chunk cut short";
    last.assign(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8);
    // The CRC covers the 4 type bytes and the data but not the length, and is stored straight
    // after the data.
    if (crc32(0, &file[at + 4], length + 4) != be32(at + 8 + length))
      return ::testing::AssertionFailure() << last << " CRC";
    const uint8_t* data = &file[at + 8];
    if (last == "IHDR") {
      width = static_cast<int>(be32(at + 8));
      paper.height = static_cast<int>(be32(at + 12));
      // Width and height fill the first 8 data bytes; bit depth and colour type follow them.
      if (data[8] != 1 || data[9] != 0)
        return ::testing::AssertionFailure()
               << "not 1-bit grey: " << int{data[8]} << "/" << int{data[9]};
    }
    if (last == "IDAT") packed.insert(packed.end(), data, data + length);
    at += 12 + length;
  }
  // `last` keeps the type of the latest chunk read, and stays empty if there was none.
  if (last != "IEND") return ::testing::AssertionFailure() << "no IEND at the end";
  if (width != Paper::kWidth) return ::testing::AssertionFailure() << "width " << width;
  // Each row has one filter byte in front of its 90 bytes of pixels.
  Bytes raw(static_cast<std::size_t>(paper.height) * (Paper::kRowBytes + 1));
  uLongf size = raw.size();
  // `size` goes in as the room and comes out as the bytes produced: too much data makes uncompress
  // fail, too little shows in the comparison.
  if (uncompress(raw.data(), &size, packed.data(), packed.size()) != Z_OK || size != raw.size())
    return ::testing::AssertionFailure() << "IDAT does not inflate to the picture";
  paper.dots.clear();
  for (int y = 0; y < paper.height; ++y) {
    const uint8_t* row = &raw[static_cast<std::size_t>(y) * (Paper::kRowBytes + 1)];
    if (row[0] != 0) return ::testing::AssertionFailure() << "row " << y << " filtered";
    for (int i = 1; i <= Paper::kRowBytes; ++i)
      paper.dots.push_back(static_cast<uint8_t>(~row[i]));  // black is a dot
  }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- the printer's mechanics

TEST(PrintJob, PutsDotsWhereTheBytesSay) {
  using Dots = std::set<std::pair<int, int>>;
  // The height is the larger of the row fed to and the bottom of the lowest strip, 8 rows below
  // its top. ESC J 12 puts the top at row 4, so the paper is 12 high; LF feeds 36 units to row 12,
  // giving 20. Rows are rounded: 2 units are (2 + 1) / 3 = 1, one unit is (1 + 1) / 3 = 0. The
  // mode settings and the 24-pin image carry 0x0A as parameter or data, which would feed the paper
  // if it were taken for a command.
  const struct {
    const char* name;
    Bytes job;
    Dots dots;
    int height;
  } cases[] = {
      {"bit 7 is the top pin, a byte a column",
       BitImage({0x80, 0x01, 0xFF}),
       {{0, 0}, {1, 7}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}},
       8},
      {"images in a row continue", Cat({BitImage({0x80}), BitImage({0x40})}), {{0, 0}, {1, 1}}, 8},
      {"CR takes the head back",
       Cat({BitImage({0, 0x80}), {0x0D}, BitImage({0x01})}),
       {{1, 0}, {0, 7}},
       8},
      {"ESC J 24 is one strip down",
       Cat({BitImage({0x80}), kStripAdvance, BitImage({0x80})}),
       {{0, 0}, {0, 8}},
       16},
      {"ESC J 12 is half a strip", Cat({{0x1B, 'J', 12}, BitImage({0x80})}), {{0, 4}}, 12},
      {"feeds add up in 1/216 inch",
       Cat({Repeat({0x1B, 'J', 1}, 3), BitImage({0x80})}),
       {{0, 1}},
       9},
      {"2/216 rounds to a row", Cat({{0x1B, 'J', 2}, BitImage({0x80})}), {{0, 1}}, 9},
      {"1/216 rounds to none", Cat({{0x1B, 'J', 1}, BitImage({0x80})}), {{0, 0}}, 8},
      {"ESC J does not return the head",
       Cat({BitImage({0}), {0x1B, 'J', 24}, BitImage({0x80})}),
       {{1, 8}},
       16},
      {"LF feeds 1/6 inch and returns",
       Cat({BitImage({0, 0x80}), {0x0A}, BitImage({0x80})}),
       {{1, 0}, {0, 12}},
       20},
      {"ESC 3 sets what LF feeds", Cat({{0x1B, '3', 24, 0x0A}, BitImage({0x80})}), {{0, 8}}, 16},
      {"ESC j feeds back", Cat({{0x1B, 'J', 48, 0x1B, 'j', 24}, BitImage({0x80})}), {{0, 8}}, 16},
      {"modes 0 and 1, ESC K, a column a byte",
       Cat({BitImage({0x80}, 0), BitImage({0x80}, 1), {0x1B, 'K', 1, 0, 0x80}}),
       {{0, 0}, {1, 0}, {2, 0}},
       8},
      {"24-pin modes are passed over",
       Cat({{0x1B, '*', 39, 1, 0, 0x0A, 0x0A, 0x0A, 0x0D}, BitImage({0x01})}),
       {{0, 7}},
       8},
      {"ESC @, mode settings and text leave no dots and feed nothing",
       Cat({{0x1B, '@', 0x1B, '!', 0x0A, 0x1B, 'x', 0x0A, 0x1B, 'l', 0x0A, 'A', 'B', 0x0D},
            BitImage({0x80})}),
       {{0, 0}},
       8},
      {"past the paper's edge nothing prints",
       Cat({BitImage(Bytes(721, 0)), BitImage({0xFF})}),
       {},
       8},
      {"the editor's blank strips: white paper", Repeat(kStripAdvance, 10), {}, 80},
      {"the paper goes on after the last strip",
       Cat({BitImage({0x01}), Repeat(kStripAdvance, 3)}),
       {{0, 7}},
       24},
      {"a command cut short", {0x1B, '*', 6, 200}, {}, 8},
      {"no feed at all still makes a row", {0x1B, '@'}, {}, 1},
      {"FF goes to the top of the next 11-inch page", {'x', 0x0C, 0x0C}, {}, 2 * 11 * 72},
      {"paper longer than the longest score is cut off",
       Cat({Repeat({0x1B, 'J', 255}, 800), BitImage({0xFF})}),
       {},
       Paper::kMaxRows},
  };
  // The cases share these checks, so the name is the only thing that tells which one failed.
  for (const auto& c : cases) {
    const Paper paper = PrintJob(c.job);
    EXPECT_EQ(DotsOf(paper), c.dots) << c.name;
    EXPECT_EQ(paper.height, c.height) << c.name;
    // Dot() indexes without a bounds check and relies on this size.
    EXPECT_EQ(paper.dots.size(), static_cast<std::size_t>(paper.height) * Paper::kRowBytes);
  }
}

// ---------------------------------------------------------------- the spool

class SpoolPrinterTest : public ::testing::Test {
 protected:
  // Process id and test name keep tests that run side by side apart; a directory left by an
  // earlier process with the same id is cleared first.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("sonatrix-printer-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A set, because the order of a directory's entries is unspecified.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path dir_;
};

// A 640 x 80 picture of one score line, sent as the editor sends it: ten
// strips, a blank strip with no graphics.
TEST_F(SpoolPrinterTest, AScoreLinePrintsAsItLooked) {
  // A diagonal over strips 0 to 3, a block in strips 0 and 1, a full line at the top of strip 5
  // and every seventh column in strip 8. Strips 4, 6, 7 and 9 stay blank, so blank strips come
  // both between printed ones and at the end.
  auto lit = [](int x, int y) {
    return y == 40 || (x == 3 * y && y < 30) || (x > 600 && y < 16) ||
           (y >= 64 && y < 72 && x % 7 == 0);
  };
  Bytes sent;
  std::vector<Bytes> writes;
  // Row 8 * s + r of the picture becomes bit 7 - r of its column's byte in strip s.
  for (int s = 0; s < 10; ++s) {
    Bytes band(640, 0);
    for (int x = 0; x < 640; ++x)
      for (int r = 0; r < 8; ++r)
        if (lit(x, 8 * s + r)) band[x] |= static_cast<uint8_t>(0x80 >> r);
    if (band != Bytes(640, 0)) {
      // ESC * in mode 6 with 0x80 + 0x02 * 256 = 640 columns. Header and data go in separate
      // writes, so a command is split across calls within one job.
      writes.push_back({0x1B, 0x2A, 0x06, 0x80, 0x02});
      writes.push_back(band);
    }
    writes.push_back(kStripAdvance);
  }
  {
    SpoolPrinter printer(dir_);
    for (const Bytes& w : writes) {
      ASSERT_EQ(printer.Write(w.data(), w.size()), 0);
      sent.insert(sent.end(), w.begin(), w.end());
    }
    EXPECT_EQ(printer.spool(), dir_ / "PRINT001.PRN");
    // The picture's name is fixed at the first write, but its file is made in EndJob.
    EXPECT_FALSE(fs::exists(dir_ / "PRINT001.PNG")) << "printed only when the job ends";
    printer.EndJob();
    EXPECT_EQ(printer.spool(), fs::path());

    const Bytes second = kStripAdvance;
    ASSERT_EQ(printer.Write(second.data(), second.size()), 0);
    EXPECT_EQ(printer.spool(), dir_ / "PRINT002.PRN");
  }  // going away ends the second job

  EXPECT_EQ(ReadFile(dir_ / "PRINT001.PRN"), sent);
  EXPECT_EQ(ReadFile(dir_ / "PRINT002.PRN"), kStripAdvance);
  Paper paper;
  ASSERT_TRUE(DecodePaper(ReadFile(dir_ / "PRINT001.PNG"), paper));
  // Ten advances of 8 rows; the blank last strip counts through its feed alone.
  ASSERT_EQ(paper.height, 80);
  for (int y = 0; y < paper.height; ++y)
    for (int x = 0; x < Paper::kWidth; ++x)
      ASSERT_EQ(paper.Dot(x, y), x < 640 && lit(x, y)) << x << "," << y;
  // DecodePaper sets the height and clears the dots, so the same Paper can be used again.
  ASSERT_TRUE(DecodePaper(ReadFile(dir_ / "PRINT002.PNG"), paper));
  EXPECT_EQ(DotsOf(paper), (std::set<std::pair<int, int>>{}));
  EXPECT_EQ(paper.height, 8);
}

// A number is taken if either its .PRN or its .PNG exists, in upper or lower case. In the last
// case the names have another extension, a letter among the digits or a digit too many, so none of
// them takes number 1.
TEST_F(SpoolPrinterTest, AJobTakesTheFirstFreeNumberAndOverwritesNothing) {
  const struct {
    std::vector<std::string> existing;
    std::string spool;
  } cases[] = {
      {{}, "PRINT001.PRN"},
      {{"PRINT001.PRN"}, "PRINT002.PRN"},
      {{"print001.png"}, "PRINT002.PRN"},
      {{"PRINT001.PRN", "PRINT002.PNG", "PRINT004.PRN"}, "PRINT003.PRN"},
      {{"PRINT002.PRN"}, "PRINT001.PRN"},
      {{"PRINT001.TXT", "PRINTX01.PRN", "PRINT0001.PRN"}, "PRINT001.PRN"},
  };
  const Bytes job = {0x1B, 'J', 24};
  for (const auto& c : cases) {
    // The cases share one fixture, so each must start without the files of the one before.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const std::string& name : c.existing) std::ofstream(dir_ / name) << "mine";
    {
      SpoolPrinter printer(dir_);
      ASSERT_EQ(printer.Write(job.data(), job.size()), 0) << c.spool;
      EXPECT_EQ(printer.spool(), dir_ / c.spool);
    }
    // Read after the printer is gone, when both the spool file and the picture have been written.
    for (const std::string& name : c.existing)
      EXPECT_EQ(ReadFile(dir_ / name), (Bytes{'m', 'i', 'n', 'e'})) << name;
    EXPECT_EQ(ReadFile(dir_ / c.spool), job);
  }
}

// Pictures alone use up the numbers here, without a single .PRN. The listing still has 999 names,
// so the refused write added none.
TEST_F(SpoolPrinterTest, AllNumbersTakenIsOutOfPaper) {
  for (int n = 1; n <= 999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "PRINT%03d.PNG", n);
    std::ofstream(dir_ / name);
  }
  SpoolPrinter printer(dir_);
  const Bytes job = kStripAdvance;
  EXPECT_EQ(printer.Write(job.data(), job.size()), 28);
  EXPECT_EQ(Listing().size(), 999u);
}

TEST_F(SpoolPrinterTest, ASpoolThatCannotBeMadeIsAWriteFault) {
  std::ofstream(dir_ / "FILE") << "x";
  // Listing a missing directory or a plain file fails before a number is even looked for, and
  // neither error is one of those that mean a full disk.
  const fs::path places[] = {dir_ / "MISSING", dir_ / "FILE"};
  const Bytes job = kStripAdvance;
  for (const fs::path& place : places) {
    SpoolPrinter printer(place);
    EXPECT_EQ(printer.Write(job.data(), job.size()), platform::doserr::kWriteFault) << place;
    // A failed start leaves no job open, so the second write tries again and gets the same answer;
    // EndJob then has nothing to do.
    EXPECT_EQ(printer.Write(job.data(), job.size()), platform::doserr::kWriteFault) << place;
    printer.EndJob();
  }
  EXPECT_EQ(Listing(), std::set<std::string>{"FILE"});
}

TEST_F(SpoolPrinterTest, AReadOnlyDirectoryIsAWriteFault) {
  // Read and search rights let the scan for a free number succeed, so it is creating the spool
  // file that fails.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  host_limits::HeldToFileModes modes;
  // Asks with the effective user id, since a privileged process may write despite the mode and the
  // expected fault would not come.
  if (::faccessat(AT_FDCWD, dir_.c_str(), W_OK, AT_EACCESS) == 0) {
    fs::permissions(dir_, fs::perms::owner_all);
    GTEST_SKIP() << "this process writes into read-only directories";
  }
  SpoolPrinter printer(dir_);
  const Bytes job = kStripAdvance;
  EXPECT_EQ(printer.Write(job.data(), job.size()), platform::doserr::kWriteFault);
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_TRUE(Listing().empty());
}

// A file size limit makes writes fail with EFBIG, a full disk in miniature.
struct FileSizeLimit {
  // The limit before the change, put back by the destructor so that later files can grow as usual.
  rlimit saved{};
  explicit FileSizeLimit(rlim_t bytes) {
    // By default this signal ends the process; ignored, it lets write() return EFBIG. The
    // destructor does not undo this.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit r = saved;
    // Only the soft limit is lowered: an unprivileged process could not raise the hard one again.
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
};

// One strip is 5 + 640 + 4 = 649 bytes. The first fits under the limit of 1000; of the second only
// 351 bytes do, so the write is cut short and the attempt to write the rest fails with EFBIG,
// which is reported as 28.
TEST_F(SpoolPrinterTest, AFullDiskIsOutOfPaperAndTheJobIsDropped) {
  SpoolPrinter printer(dir_);
  const Bytes strip = Cat({BitImage(Bytes(640, 0xFF)), kStripAdvance});
  {
    FileSizeLimit limit(1000);
    ASSERT_EQ(printer.Write(strip.data(), strip.size()), 0);
    EXPECT_EQ(printer.Write(strip.data(), strip.size()), 28);
  }
  // The first strip was accepted, yet its file goes too: a failed write drops the whole job.
  EXPECT_TRUE(Listing().empty()) << "no half-made job left behind";
  // No job is open any more, so this must not make a picture.
  printer.EndJob();
  EXPECT_TRUE(Listing().empty());

  // Printing again after the error starts afresh.
  ASSERT_EQ(printer.Write(kStripAdvance.data(), kStripAdvance.size()), 0);
  printer.EndJob();
  // Number 1 is free again because the dropped job's file was removed.
  EXPECT_EQ(Listing(), (std::set<std::string>{"PRINT001.PNG", "PRINT001.PRN"}));
  EXPECT_EQ(ReadFile(dir_ / "PRINT001.PRN"), kStripAdvance);
}

TEST_F(SpoolPrinterTest, APictureThatCannotBeWrittenIsReportedInOneLine) {
  SpoolPrinter printer(dir_);
  ASSERT_EQ(printer.Write(kStripAdvance.data(), kStripAdvance.size()), 0);
  // The job took number 1 at its first write and does not look again, so the name is blocked only
  // when the picture is created. Creation insists on a new file and fails on the directory.
  fs::create_directory(dir_ / "PRINT001.PNG");  // taken meanwhile
  ::testing::internal::CaptureStderr();
  printer.EndJob();
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The failures of a job are joined into one message with a single line end.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("PRINT001.PNG"), std::string::npos) << said;
  EXPECT_TRUE(fs::is_directory(dir_ / "PRINT001.PNG")) << "left as it was";
  // The spool file was complete before the picture was tried, so the job's bytes are kept.
  EXPECT_EQ(ReadFile(dir_ / "PRINT001.PRN"), kStripAdvance);
}

}  // namespace
}  // namespace printer
