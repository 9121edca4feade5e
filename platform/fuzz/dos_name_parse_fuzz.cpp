// The DOS name parser alone, at the speed the resolver's syscalls deny
// dos_names_fuzz: the first byte's low bit allows wildcards, the rest is the
// name. A name it takes must come apart into steps that no host call can
// misread: the pieces between its separators, in order, each no longer than
// a host name and without a separator, a control character (NUL above all)
// or a character DOS refuses, wildcards only in the last one and only when
// allowed; and the steps put together again must give the same steps.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "../private/dos_files_internal.h"
#include "facts.h"
#include "fuzz_check.h"

namespace {

namespace dosfs = platform::dosfs;
namespace doserr = platform::doserr;

std::vector<std::string> Steps(const dosfs::DosPath& p) {
  std::vector<std::string> steps = p.dirs;
  steps.push_back(p.last);
  return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  const bool wildcards = data[0] & 1;
  const std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);
  dosfs::DosPath p;
  const uint16_t code = dosfs::ParseName(name, wildcards, p);
  FUZZ_CHECK(code == 0 || code == doserr::kPathNotFound || code == doserr::kInvalidDrive);
  const bool drive = name.size() >= 2 && name[1] == ':';
  if (drive && name[0] != 'C' && name[0] != 'c') FUZZ_CHECK(code == doserr::kInvalidDrive);
  if (code != 0) return 0;

  const std::vector<std::string> steps = Steps(p);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string& step = steps[i];
    FUZZ_CHECK(!step.empty() && step.size() <= NAME_MAX);
    for (const char c : step) {
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
      FUZZ_CHECK(std::strchr("\"<>|+,;=[]:\\/", c) == nullptr);
    }
    if (step.find_first_of("*?") != std::string::npos)
      FUZZ_CHECK(wildcards && i + 1 == steps.size());
    if (step == "." || step == "..") continue;
    FUZZ_CHECK(step.back() != '.');
  }

  // The pieces between the separators, a leading one standing for the root;
  // a piece may have had the dot of an empty extension.
  std::vector<std::string> pieces;
  const std::string rest = drive ? name.substr(2) : name;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
      pieces.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  if (pieces.size() > 1 && pieces.front().empty()) pieces.erase(pieces.begin());
  FUZZ_CHECK(pieces.size() == steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i)
    FUZZ_CHECK(pieces[i] == steps[i] || pieces[i] == steps[i] + ".");

  std::string again = drive ? name.substr(0, 2) : std::string();
  for (std::size_t i = 0; i < steps.size(); ++i) again += (i ? "\\" : "") + steps[i];
  dosfs::DosPath q;
  FUZZ_CHECK(dosfs::ParseName(again, wildcards, q) == 0);
  FUZZ_CHECK(Steps(q) == steps);
  return 0;
}
