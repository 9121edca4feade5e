// Pieces of the DOS file services that the tests reach directly.
#pragma once

#include <cstdint>
#include <string>

#include "dos_files.h"

namespace platform::dosfs {

// Opens `rel` (relative to the root, "/"-separated) so that no step leads
// out of the root; -1 with errno set when it cannot.
int OpenBeneath(int root_fd, const std::string& rel, int flags, unsigned mode, Resolver resolver);

// The DOS error code for a host errno. `writing` tells an EIO on the way out
// (write fault) from one on the way in (read fault).
uint16_t ErrorFromErrno(int error, bool writing);

}  // namespace platform::dosfs
