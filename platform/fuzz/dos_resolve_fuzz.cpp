// The resolver alone over the drive of trap_drive.h, as fast as its own
// lookups allow: dos_names_fuzz's reads, writes and searches cost many
// calls an input. The first byte's low bit picks the resolver (0 openat2's
// RESOLVE_BENEATH, 1 no links at all), the next whether the name must
// exist; the rest is the name.
//
// Invariants: every code is one the program knows; a name Resolve takes
// lies beneath the root, as written and as the host follows it, and exists
// when it must; nothing outside the root is opened, read or changed.
#include <cstdint>
#include <string>
#include <string_view>

#include "dos_files.h"
#include "fuzz_check.h"
#include "trap_drive.h"

namespace {

using trap_drive::Drive;

// The drive as made, with no link and nothing past a link on the way to
// `rel`: then the name as written is the name the host follows, and
// whether it exists is known without asking.
bool Plain(const Drive& d, std::string_view rel, bool& exists) {
  std::size_t slash = rel.find('/');
  for (; slash != std::string_view::npos; slash = rel.find('/', slash + 1)) {
    if (d.links.find(rel.substr(0, slash)) != d.links.end()) return false;
  }
  if (d.links.find(rel) != d.links.end()) return false;
  const std::size_t cut = rel.rfind('/');
  const auto dir =
      d.dirs.find(cut == std::string_view::npos ? std::string_view() : rel.substr(0, cut));
  FUZZ_CHECK(dir != d.dirs.end());  // every step but the last was a directory
  exists = dir->second.count(rel.substr(cut == std::string_view::npos ? 0 : cut + 1)) != 0;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  Drive& d = trap_drive::TheDrive();
  platform::DosFiles& dos = (data[0] & 1) ? *d.no_links : *d.beneath;
  const bool must_exist = data[0] & 2;
  // Kept across inputs: an allocation each would only add to the lookups.
  static std::string name;
  name.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::filesystem::path out;
  const uint16_t code = dos.Resolve(name, out, must_exist);
  FUZZ_CHECK(trap_drive::Known(code, false) && code != platform::doserr::kNoMemory);
  if (code == 0) {
    const std::string& path = out.native();
    FUZZ_CHECK(trap_drive::Beneath(path, d.root));
    bool exists = false;
    if (Plain(d, std::string_view(path).substr(d.root.size() + 1), exists)) {
      if (must_exist) FUZZ_CHECK(exists);
    } else {
      // Through a link: where the host goes.
      const std::string real = trap_drive::CheckBeneath(d, out);
      if (must_exist) FUZZ_CHECK(!real.empty());
    }
  }
  FUZZ_CHECK(d.Untouched());
  static unsigned runs = 0;
  if (++runs % 4096 == 0) trap_drive::Audit(d);
  return 0;
}
