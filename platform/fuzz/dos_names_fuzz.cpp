// Arbitrary bytes as DOS names, handed to the file services over the drive
// full of traps of trap_drive.h.
//
// The input: a first byte whose low bit picks the resolver (0 openat2's
// RESOLVE_BENEATH, 1 no links at all), then up to two lines, each an
// operation letter and a name:
//   R Resolve   E Resolve an existing name   O Open, Size, Read, Close
//   C Create, Write, Close   W CreateReplacing, Write, Close
//   A CreateReplacing, Write, Abandon   F FindFirst
// (any other letter picks one by its value).
//
// Invariants: a name Resolve takes lies beneath the root, as written and as
// the host follows it; what Open opens is what Resolve names, a regular file
// beneath the root; nothing outside the root is created, changed or read;
// no FIFO or device is opened for I/O and no call blocks (libFuzzer's
// -timeout); every code is one the program knows; a failed or abandoned
// write leaves the directory as it was. What the input created is removed
// and what it wrote over restored, so every input meets the same drive.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "dos_files.h"
#include "fuzz_check.h"
#include "trap_drive.h"

namespace {

namespace fs = std::filesystem;
namespace doserr = platform::doserr;
using platform::DosFiles;
using trap_drive::Audit;
using trap_drive::CheckBeneath;
using trap_drive::Drive;
using trap_drive::Head;
using trap_drive::Known;
using trap_drive::Listing;
using trap_drive::Real;
using trap_drive::TheDrive;
using trap_drive::Under;
using trap_drive::Write;

constexpr std::string_view kSentinel = trap_drive::kSentinel;
constexpr std::string_view kWritten = "written by the fuzzer";
constexpr int kMaxOps = 2;

// What one input did to the drive, to be undone after it.
struct Undo {
  std::set<std::string> created, overwritten, dirs;
};

// What a file inside the drive holds now: written by this input or as made.
const std::string* Content(const Drive& d, const Undo& undo, const std::string& rel) {
  static const std::string written(kWritten);
  if (undo.created.count(rel) || undo.overwritten.count(rel)) return &written;
  const auto it = d.files.find(rel);
  return it == d.files.end() ? nullptr : &it->second.first;
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// One field of a DOS wildcard match: "?" takes any character or none,
// "*" the rest of the field.
bool Field(std::string_view pattern, std::string_view name) {
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;
    if (pattern[i] == '?') continue;
    if (i >= name.size() || Upper(pattern[i]) != Upper(name[i])) return false;
  }
  return i >= name.size();
}

bool Matches(std::string_view pattern, std::string_view name, bool wildcard) {
  if (!wildcard) {
    return pattern.size() == name.size() &&
           std::equal(pattern.begin(), pattern.end(), name.begin(),
                      [](char a, char b) { return Upper(a) == Upper(b); });
  }
  if (name[0] == '.') return false;
  const auto pd = pattern.rfind('.'), nd = name.rfind('.');
  const std::string_view pb = pattern.substr(0, pd), nb = name.substr(0, nd);
  const std::string_view pe = pd == std::string_view::npos ? "" : pattern.substr(pd + 1);
  const std::string_view ne = nd == std::string_view::npos ? "" : name.substr(nd + 1);
  return Field(pb, nb) && Field(pe, ne);
}

void DoResolve(Drive& d, DosFiles& dos, const std::string& name, bool must_exist) {
  fs::path out;
  const uint16_t code = dos.Resolve(name, out, must_exist);
  FUZZ_CHECK(Known(code, false) && code != doserr::kNoMemory);
  if (code != 0) return;
  const std::string real = CheckBeneath(d, out);
  if (must_exist) FUZZ_CHECK(!real.empty());
}

void DoOpen(Drive& d, DosFiles& dos, const std::string& name, const Undo& undo) {
  uint16_t h = 0xBEEF;
  const uint16_t code = dos.Open(name, h);
  FUZZ_CHECK(Known(code, false));
  if (code != 0) {
    FUZZ_CHECK(h == 0xBEEF);
    return;
  }
  FUZZ_CHECK(h >= 5 && h < 5 + DosFiles::kMaxHandles);
  uint32_t size = 0, done = 0;
  char buf[256];
  FUZZ_CHECK(dos.Size(h, size) == 0);
  FUZZ_CHECK(dos.Read(h, buf, sizeof buf, done) == 0);
  FUZZ_CHECK(dos.Close(h) == 0);
  const std::string got(buf, done);
  FUZZ_CHECK(got.find(kSentinel) == std::string::npos);
  // What was opened is the regular file Resolve names.
  fs::path out;
  FUZZ_CHECK(dos.Resolve(name, out, true) == 0);
  const std::string real = CheckBeneath(d, out);
  FUZZ_CHECK(!real.empty());
  const std::string* content = Content(d, undo, d.Rel(real));
  FUZZ_CHECK(content != nullptr && *content == got && content->size() == size);
}

enum class Make { kCreate, kReplace, kAbandon };

void DoCreate(Drive& d, DosFiles& dos, const std::string& name, Make how, Undo& undo) {
  fs::path was;
  const bool existed = dos.Resolve(name, was, true) == 0;
  const std::string was_real = existed ? CheckBeneath(d, was) : std::string();
  const std::string was_rel = was_real.empty() ? std::string() : d.Rel(was_real);
  const std::string* old = existed ? Content(d, undo, was_rel) : nullptr;
  // A replacement works beside the file: its directory is looked at after.
  if (how != Make::kCreate) {
    fs::path target = was;
    if (existed || dos.Resolve(name, target, false) == 0) {
      CheckBeneath(d, target);
      const std::string& dir = d.RealDir(target.parent_path().string());
      undo.dirs.insert(dir == d.real_root ? std::string() : d.Rel(dir));
    }
  }

  uint16_t h = 0xBEEF;
  const uint16_t code = how == Make::kCreate ? dos.Create(name, h) : dos.CreateReplacing(name, h);
  FUZZ_CHECK(Known(code, false));
  bool written = false;
  if (code == 0) {
    FUZZ_CHECK(h >= 5 && h < 5 + DosFiles::kMaxHandles);
    FUZZ_CHECK(dos.Write(h, kWritten.data(), static_cast<uint32_t>(kWritten.size())) == 0);
    if (how == Make::kAbandon) {
      dos.Abandon(h);
    } else {
      FUZZ_CHECK(dos.Close(h) == 0);
      written = true;
    }
  } else {
    FUZZ_CHECK(h == 0xBEEF);
  }
  // DOS's read-only attribute holds for root too.
  const auto fixture = d.files.find(was_rel);
  if (old != nullptr && fixture != d.files.end() && (fixture->second.second & S_IWUSR) == 0)
    FUZZ_CHECK(code == doserr::kAccessDenied);

  fs::path now;
  const uint16_t again = dos.Resolve(name, now, true);
  if (written) {
    FUZZ_CHECK(again == 0);
    const std::string real = CheckBeneath(d, now);
    FUZZ_CHECK(!real.empty() && Head(real, 256) == kWritten);
    const std::string rel = d.Rel(real);
    (d.files.count(rel) ? undo.overwritten : undo.created).insert(rel);
    return;
  }
  // Nothing written: the name is what it was.
  FUZZ_CHECK((again == 0) == existed);
  if (how == Make::kAbandon && old != nullptr) FUZZ_CHECK(Head(was_real, 256) == *old);
}

void DoFindFirst(Drive& d, DosFiles& dos, const std::string& name, const Undo& undo) {
  const uint16_t code = dos.FindFirst(name);
  FUZZ_CHECK(Known(code, true));
  if (code != 0) return;
  // A match is a regular file beneath the root in the directory the name
  // leads to, not one outside reached through a link.
  const auto sep = name.find_last_of("\\/");
  const std::size_t drive = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  const std::size_t cut = sep == std::string::npos ? drive : sep + 1;
  fs::path probe;
  FUZZ_CHECK(dos.Resolve(name.substr(0, cut) + "X", probe, false) == 0);
  CheckBeneath(d, probe);
  const std::string& dir = d.RealDir(probe.parent_path().string());
  std::string last = name.substr(cut);
  if (!last.empty() && last.back() == '.') last.pop_back();
  const bool wildcard = last.find_first_of("*?") != std::string::npos;
  const std::string dir_rel = d.Rel(dir);
  bool found = false;
  for (const std::string& entry : Listing(dir)) {
    if (!Matches(last, entry, wildcard)) continue;
    // A file of the drive as made, or one this input wrote, needs no look.
    const std::string rel = dir_rel.empty() ? entry : dir_rel + "/" + entry;
    if (d.files.count(rel) || undo.created.count(rel)) {
      found = true;
      break;
    }
    const std::string real = Real(dir + "/" + entry);
    struct stat st;
    if (!real.empty() && Under(real, d.real_root) && ::stat(real.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode)) {
      found = true;
      break;
    }
  }
  FUZZ_CHECK(found);
}

// Puts the drive back as it was and checks that nothing else changed.
void Restore(Drive& d, const Undo& undo) {
  // A save through a link inside the drive puts a file in the link's place.
  for (const std::string& rel : undo.created) {
    const std::string path = d.real_root + "/" + rel;
    FUZZ_CHECK(::unlink(path.c_str()) == 0);
    if (d.links.count(rel)) FUZZ_CHECK(::symlink(d.links.at(rel).c_str(), path.c_str()) == 0);
  }
  for (const std::string& rel : undo.overwritten) {
    const auto& [content, mode] = d.files.at(rel);
    Write(d.real_root + "/" + rel, content, mode);
  }
  // A failed or abandoned replacement leaves nothing beside the file.
  for (const std::string& rel : undo.dirs)
    FUZZ_CHECK(Listing(rel.empty() ? d.real_root : d.real_root + "/" + rel) == d.dirs.at(rel));
  FUZZ_CHECK(d.Untouched());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  Drive& d = TheDrive();
  DosFiles& dos = (data[0] & 1) ? *d.no_links : *d.beneath;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  Undo undo;
  std::size_t start = 0;
  for (int op = 0; op < kMaxOps && start < input.size(); ++op) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const std::string name(line.substr(1));
    static constexpr char kLetters[] = "REOCWAF";
    const char* letter = std::strchr(kLetters, line[0]);
    const char kind = letter != nullptr && line[0] != '\0'
                          ? line[0]
                          : kLetters[static_cast<uint8_t>(line[0]) % (sizeof kLetters - 1)];
    switch (kind) {
      case 'R': DoResolve(d, dos, name, false); break;
      case 'E': DoResolve(d, dos, name, true); break;
      case 'O': DoOpen(d, dos, name, undo); break;
      case 'C': DoCreate(d, dos, name, Make::kCreate, undo); break;
      case 'W': DoCreate(d, dos, name, Make::kReplace, undo); break;
      case 'A': DoCreate(d, dos, name, Make::kAbandon, undo); break;
      default: DoFindFirst(d, dos, name, undo); break;
    }
  }
  Restore(d, undo);
  static unsigned runs = 0;
  if (++runs % 4096 == 0) Audit(d);
  return 0;
}
