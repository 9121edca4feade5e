// Pieces of the DOS file services that the tests reach directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos_files.h"

namespace platform::dosfs {

// A DOS name taken apart: the directory steps and the last component, which
// is empty, "." or ".." when the name names no file.
struct DosPath {
  std::vector<std::string> dirs;
  std::string last;
};

// Takes a DOS name apart: 0, or the DOS error for a name DOS refuses
// (another drive, a character no name may hold, a wildcard anywhere but in
// the last component and there only with `wildcards`). A step is then ".",
// ".." or a name with no separator, control character or trailing dot.
uint16_t ParseName(const std::string& dos_name, bool wildcards, DosPath& out);

// Opens `rel` (relative to the root, "/"-separated) so that no step leads
// out of the root; -1 with errno set when it cannot.
int OpenBeneath(int root_fd, const std::string& rel, int flags, unsigned mode, Resolver resolver);

// The DOS error code for a host errno. `writing` tells an EIO on the way out
// (write fault) from one on the way in (read fault).
uint16_t ErrorFromErrno(int error, bool writing);

}  // namespace platform::dosfs
