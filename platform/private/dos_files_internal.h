// Pieces of the DOS file services that the tests reach directly.
#pragma once

#include <cstdint>

namespace platform::dosfs {

// The DOS error code for a host errno. `writing` tells an EIO on the way out
// (write fault) from one on the way in (read fault).
uint16_t ErrorFromErrno(int error, bool writing);

}  // namespace platform::dosfs
