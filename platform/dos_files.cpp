#include "platform.h"

namespace platform {

DosFiles::DosFiles(std::filesystem::path root) : root_(std::move(root)) { fds_.fill(-1); }
DosFiles::~DosFiles() = default;

}  // namespace platform
