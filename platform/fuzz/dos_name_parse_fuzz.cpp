// The DOS name parser alone, at the speed the resolver's syscalls deny
// dos_names_fuzz: the first byte's low bit allows wildcards, the rest is the
// name. A name it takes must come apart into steps that no host call can
// misread: the pieces between its separators, in order, each no longer than
// a host name and without a separator, a control character (NUL above all)
// or a character DOS refuses, wildcards only in the last one and only when
// allowed; and the steps put together again must give the same steps.
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "../private/dos_files_internal.h"
#include "facts.h"
#include "fuzz_check.h"

namespace {

namespace dosfs = platform::dosfs;
namespace doserr = platform::doserr;

bool Separator(char c) {
  return c == '\\' || c == '/';
}

// What no step may hold: a separator, a control character, or a character
// DOS refuses in a name.
bool Refused(char c) {
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '|':
    case '+':
    case ',':
    case ';':
    case '=':
    case '[':
    case ']':
    case ':':
    case '\\':
    case '/': return true;
    default: return static_cast<unsigned char>(c) < 0x20;
  }
}

std::size_t StepCount(const dosfs::DosPath& p) {
  return p.dirs.size() + 1;
}

const std::string& Step(const dosfs::DosPath& p, std::size_t i) {
  return i < p.dirs.size() ? p.dirs[i] : p.last;
}

void CheckSteps(const dosfs::DosPath& p, bool wildcards) {
  const std::size_t n = StepCount(p);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& step = Step(p, i);
    FUZZ_CHECK(!step.empty() && step.size() <= NAME_MAX);
    bool wild = false;
    for (const char c : step) {
      FUZZ_CHECK(!Refused(c));
      wild = wild || c == '*' || c == '?';
    }
    if (wild) FUZZ_CHECK(wildcards && i + 1 == n);
    if (step == "." || step == "..") continue;
    FUZZ_CHECK(step.back() != '.');
  }
}

// The pieces between the separators are the steps, a leading separator
// standing for the root; a piece may have had the dot of an empty extension.
void CheckPieces(std::string_view rest, const dosfs::DosPath& p) {
  if (!rest.empty() && Separator(rest[0])) rest.remove_prefix(1);
  const std::size_t n = StepCount(p);
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    FUZZ_CHECK(start <= rest.size());
    std::size_t end = start;
    while (end < rest.size() && !Separator(rest[end])) ++end;
    const std::string_view piece = rest.substr(start, end - start);
    const std::string_view step = Step(p, i);
    FUZZ_CHECK(piece == step || (piece.size() == step.size() + 1 && piece.back() == '.' &&
                                 piece.substr(0, step.size()) == step));
    start = end + 1;
  }
  FUZZ_CHECK(start == rest.size() + 1);  // no piece left over
}

// The steps put together again parse to the same steps.
void CheckAgain(std::string_view drive, const dosfs::DosPath& p, bool wildcards) {
  static std::string again;
  again.assign(drive);
  for (std::size_t i = 0; i < StepCount(p); ++i) {
    if (i) again += '\\';
    again += Step(p, i);
  }
  dosfs::DosPath q;
  FUZZ_CHECK(dosfs::ParseName(again, wildcards, q) == 0);
  FUZZ_CHECK(q.dirs == p.dirs && q.last == p.last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  const bool wildcards = data[0] & 1;
  // Kept across inputs: allocations would cost more than the parse.
  static std::string name;
  dosfs::DosPath p;
  name.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  const uint16_t code = dosfs::ParseName(name, wildcards, p);
  FUZZ_CHECK(code == 0 || code == doserr::kPathNotFound || code == doserr::kInvalidDrive);
  const bool drive = name.size() >= 2 && name[1] == ':';
  if (drive && name[0] != 'C' && name[0] != 'c') FUZZ_CHECK(code == doserr::kInvalidDrive);
  if (code != 0) return 0;
  const std::string_view whole = name;
  CheckSteps(p, wildcards);
  CheckPieces(whole.substr(drive ? 2 : 0), p);
  CheckAgain(whole.substr(0, drive ? 2 : 0), p, wildcards);
  return 0;
}
