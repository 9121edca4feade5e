#include "spool_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "png_writer.h"

namespace printer {

namespace {

namespace fs = std::filesystem;

// DOS's device error for a printer out of paper.
constexpr uint16_t kOutOfPaper = 28;

constexpr uint8_t kEsc = 0x1B;
// Vertical motion is counted in 1/216 inch; a pin row is 3 of them.
constexpr int kUnitsPerRow = 3;
constexpr int kSixthInch = 36;
constexpr int kPageLength = 11 * 216;  // 11-inch fanfold
constexpr int kCharWidth = 9;          // pica, 10 characters an inch
constexpr int kMaxFeed = Paper::kMaxRows * kUnitsPerRow;

// The job's bytes as the printer's input buffer; past the end it reads zeros,
// so a command cut short does little.
class Input {
 public:
  explicit Input(std::span<const uint8_t> job) : job_(job) {}
  bool Done() const { return at_ >= job_.size(); }
  uint8_t Next() { return Done() ? 0 : job_[at_++]; }
  int Word() {
    const int low = Next();
    return low | Next() << 8;
  }
  std::span<const uint8_t> Take(std::size_t count) {
    const std::size_t n = std::min(count, job_.size() - at_);
    const auto taken = job_.subspan(at_, n);
    at_ += n;
    return taken;
  }

 private:
  std::span<const uint8_t> job_;
  std::size_t at_ = 0;
};

// Parameter bytes of the ESC commands that only set a mode this printer
// does not show (fonts, margins, tabs): they are read and dropped.
std::size_t ParameterCount(uint8_t command) {
  static constexpr std::string_view kOne = " !%-/INQRSUWaiklmpqrstwx\x19";
  static constexpr std::string_view kTwo = "?ef";
  static constexpr std::string_view kThree = "&:";
  if (kOne.find(static_cast<char>(command)) != std::string_view::npos) return 1;
  if (kTwo.find(static_cast<char>(command)) != std::string_view::npos) return 2;
  if (kThree.find(static_cast<char>(command)) != std::string_view::npos) return 3;
  return 0;
}

class Head {
 public:
  explicit Head(Paper& paper) : paper_(paper) {}

  void Run(std::span<const uint8_t> job) {
    Input in(job);
    while (!in.Done()) {
      const uint8_t c = in.Next();
      switch (c) {
        case '\r': x_ = 0; break;
        case '\n':
        case '\v':  // no vertical tabs are ever set: a line feed
          Feed(spacing_);
          x_ = 0;
          break;
        case '\f':
          Feed(kPageLength - feed_ % kPageLength);
          x_ = 0;
          break;
        case '\b': x_ = std::max(x_ - kCharWidth, 0); break;
        case kEsc: Escape(in); break;
        default:
          // No fonts: text leaves no dots, only its room.
          if (c >= 0x20 && c != 0x7F) Move(kCharWidth);
      }
    }
    Grow(std::max({RowAt(feed_), bottom_, 1}));
  }

 private:
  static int RowAt(int feed) { return (feed + kUnitsPerRow / 2) / kUnitsPerRow; }

  void Feed(int units) { feed_ = std::clamp(feed_ + units, 0, kMaxFeed); }
  void Move(int columns) { x_ = std::clamp(x_ + columns, 0, Paper::kWidth); }

  void Grow(int rows) {
    rows = std::min(rows, Paper::kMaxRows);
    if (rows <= paper_.height) return;
    paper_.height = rows;
    paper_.dots.resize(static_cast<std::size_t>(rows) * Paper::kRowBytes);
  }

  // One pass of the head: a byte a column, bit 7 the top pin. Every 8-pin
  // density is taken as 90 dots an inch.
  void Strike(std::span<const uint8_t> columns) {
    const int top = RowAt(feed_);
    const int bottom = std::min(top + 8, Paper::kMaxRows);
    Grow(bottom);
    for (std::size_t i = 0; i < columns.size() && x_ + static_cast<int>(i) < Paper::kWidth; ++i) {
      const int x = x_ + static_cast<int>(i);
      for (int y = top; y < bottom; ++y)
        if (columns[i] & (0x80 >> (y - top)))
          paper_.dots[static_cast<std::size_t>(y) * Paper::kRowBytes + x / 8] |=
              static_cast<uint8_t>(0x80 >> (x % 8));
    }
    Move(static_cast<int>(std::min<std::size_t>(columns.size(), Paper::kWidth)));
    bottom_ = std::max(bottom_, bottom);
  }

  void Escape(Input& in) {
    const uint8_t command = in.Next();
    switch (command) {
      case '@':
        spacing_ = kSixthInch;
        x_ = 0;
        break;
      case '*': {
        const uint8_t mode = in.Next();
        const int count = in.Word();
        // Modes from 32 on are for 24-pin heads, three bytes a column.
        const auto columns = in.Take(static_cast<std::size_t>(count) * (mode >= 32 ? 3 : 1));
        if (mode <= 7)
          Strike(columns);
        else
          Move(count);
        break;
      }
      case 'K':
      case 'L':
      case 'Y':
      case 'Z': Strike(in.Take(static_cast<std::size_t>(in.Word()))); break;
      case '^': {  // 9-pin graphics, two bytes a column
        in.Next();
        const int count = in.Word();
        in.Take(static_cast<std::size_t>(count) * 2);
        Move(count);
        break;
      }
      case 'J': Feed(in.Next()); break;
      case 'j': Feed(-in.Next()); break;
      case '3': spacing_ = in.Next(); break;
      case 'A': spacing_ = kUnitsPerRow * in.Next(); break;
      case '0': spacing_ = 27; break;
      case '1': spacing_ = 21; break;
      case '2': spacing_ = kSixthInch; break;
      case '$':  // 1/60 inch from the left margin
        x_ = std::min(in.Word() * 3 / 2, Paper::kWidth);
        break;
      case '\\':  // 1/120 inch either way
        Move(static_cast<int16_t>(in.Word()) * 3 / 4);
        break;
      case 'b': in.Next(); [[fallthrough]];
      case 'B':
      case 'D':  // tab stops up to a NUL
        while (!in.Done() && in.Next() != 0) {
        }
        break;
      case '(': {
        in.Next();
        in.Take(static_cast<std::size_t>(in.Word()));
        break;
      }
      case 'C':  // page length in lines, or 0 and then inches
        if (in.Next() == 0) in.Next();
        break;
      default: in.Take(ParameterCount(command));
    }
  }

  Paper& paper_;
  int x_ = 0;
  int feed_ = 0;  // from the top of the paper
  int spacing_ = kSixthInch;
  int bottom_ = 0;  // below the lowest strip
};

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// The nnn of PRINTnnn.PRN or PRINTnnn.PNG in any case, else 0.
int SpoolNumber(std::string_view name) {
  if (name.size() != 12 || !SameNoCase(name.substr(0, 5), "PRINT")) return 0;
  const std::string_view ext = name.substr(8);
  if (!SameNoCase(ext, ".PRN") && !SameNoCase(ext, ".PNG")) return 0;
  int n = 0;
  for (char c : name.substr(5, 3)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string SpoolName(int n, const char* ext) {
  char name[16];
  std::snprintf(name, sizeof name, "PRINT%03d.%s", n, ext);
  return name;
}

bool WriteAll(int fd, const uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// Never over an existing file, and nothing half-written left behind.
bool WriteNewFile(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot write " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(fd, bytes.data(), bytes.size());
  int failure = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok) return true;
  ::unlink(path.c_str());
  error = "cannot write " + path.string() + ": " + std::strerror(failure);
  return false;
}

}  // namespace

Paper PrintJob(std::span<const uint8_t> job) {
  Paper paper;
  Head(paper).Run(job);
  return paper;
}

std::vector<uint8_t> PaperPng(const Paper& paper) {
  std::vector<uint8_t> grey(paper.dots.size());
  std::transform(paper.dots.begin(), paper.dots.end(), grey.begin(),
                 [](uint8_t dots) { return static_cast<uint8_t>(~dots); });
  return png::EncodePng(grey.data(), Paper::kWidth, paper.height, png::Format::Grey1);
}

uint16_t ErrorFromErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kOutOfPaper;
    default: return platform::doserr::kWriteFault;
  }
}

SpoolPrinter::SpoolPrinter(std::filesystem::path dir) : dir_(std::move(dir)) {}

SpoolPrinter::~SpoolPrinter() {
  EndJob();
}

uint16_t SpoolPrinter::Start() {
  std::array<bool, 1000> taken{};
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
    taken[SpoolNumber(it->path().filename().string())] = true;
  if (ec) return ErrorFromErrno(ec.value());
  for (int n = 1; n < 1000; ++n) {
    if (taken[n]) continue;
    const fs::path spool = dir_ / SpoolName(n, "PRN");
    fd_ = ::open(spool.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      spool_ = spool;
      picture_ = dir_ / SpoolName(n, "PNG");
      return 0;
    }
    if (errno != EEXIST) return ErrorFromErrno(errno);
  }
  // Every number used: the old printouts must be cleared away, like a full tray.
  return kOutOfPaper;
}

void SpoolPrinter::Abandon() {
  ::close(fd_);
  ::unlink(spool_.c_str());
  fd_ = -1;
  spool_.clear();
  picture_.clear();
  job_ = {};
}

uint16_t SpoolPrinter::Write(const uint8_t* bytes, std::size_t count) {
  if (count == 0) return 0;
  if (fd_ < 0) {
    if (const uint16_t code = Start()) return code;
  }
  if (!WriteAll(fd_, bytes, count)) {
    const int error = errno;
    Abandon();
    return ErrorFromErrno(error);
  }
  try {
    job_.insert(job_.end(), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    Abandon();
    return platform::doserr::kNoMemory;
  }
  return 0;
}

void SpoolPrinter::EndJob() {
  if (fd_ < 0) return;
  const bool closed = ::close(fd_) == 0;
  const int close_error = errno;
  fd_ = -1;
  try {
    std::string failure;
    auto fail = [&](const std::string& what) { failure += (failure.empty() ? "" : "; ") + what; };
    if (!closed) fail("cannot finish " + spool_.string() + ": " + std::strerror(close_error));
    const std::vector<uint8_t> png = PaperPng(PrintJob(job_));
    std::string error;
    if (png.empty())
      fail("cannot compress " + picture_.string());
    else if (!WriteNewFile(picture_, png, error))
      fail(error);
    if (!failure.empty()) std::fprintf(stderr, "printer: %s\n", failure.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "printer: cannot print %s: %s\n", picture_.c_str(), e.what());
  }
  job_ = {};
  spool_.clear();
  picture_.clear();
}

}  // namespace printer
