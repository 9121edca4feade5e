#include "dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "dos_files_internal.h"
#include "facts.h"

namespace platform {

namespace dosfs {

uint16_t ErrorFromErrno(int error, bool writing) {
  switch (error) {
    case ENOENT:
      return doserr::kFileNotFound;
    case ENOTDIR:
      return doserr::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return doserr::kTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return doserr::kAccessDenied;
    case EBADF:
      return doserr::kInvalidHandle;
    case ENOMEM:
      return doserr::kNoMemory;
    case EROFS:
      return doserr::kWriteProtected;
    case EIO:
      return writing ? doserr::kWriteFault : doserr::kReadFault;
    case ENOSPC:
    case EFBIG:
      return doserr::kWriteFault;
    default:
      break;
  }
#ifdef EDQUOT
  if (error == EDQUOT) return doserr::kWriteFault;
#endif
  return doserr::kGeneralFailure;
}

}  // namespace dosfs

namespace {

using dosfs::ErrorFromErrno;
namespace fs = std::filesystem;

constexpr uint16_t kFirstHandle = 5;

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

// One field of an 8.3 comparison; past its end a field reads as blanks,
// which only "?" and "*" match.
bool FieldMatch(std::string_view pattern, std::string_view name) {
  for (std::size_t i = 0; i < pattern.size() || i < name.size(); ++i) {
    if (i < pattern.size() && pattern[i] == '*') return true;
    if (i < pattern.size() && pattern[i] == '?') continue;
    if (i >= pattern.size() || i >= name.size()) return false;
    if (Upper(pattern[i]) != Upper(name[i])) return false;
  }
  return true;
}

std::pair<std::string_view, std::string_view> SplitExtension(std::string_view s) {
  const auto dot = s.rfind('.');
  if (dot == std::string_view::npos) return {s, {}};
  return {s.substr(0, dot), s.substr(dot + 1)};
}

bool HasWildcard(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

// A DOS name taken apart: the directory steps and the last component, which
// is empty, "." or ".." when the name names no file.
struct DosPath {
  std::vector<std::string> dirs;
  std::string last;
};

uint16_t ParseName(const std::string& dos_name, bool wildcards, DosPath& out) {
  std::string_view rest = dos_name;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (rest[0] != 'C' && rest[0] != 'c') return doserr::kInvalidDrive;
    rest.remove_prefix(2);
  }
  // Characters DOS refuses in a name; control characters (NUL above all)
  // must never reach a host call.
  for (char c : rest) {
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("\"<>|+,;=[]:", c) != nullptr)
      return doserr::kPathNotFound;
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto sep = rest.find_first_of("\\/", start);
    parts.emplace_back(rest.substr(start, sep == std::string_view::npos ? sep : sep - start));
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  // A leading separator is the root, which is also the current directory.
  if (parts.size() > 1 && parts.front().empty()) parts.erase(parts.begin());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string& part = parts[i];
    const bool is_last = i + 1 == parts.size();
    if (part.empty()) return doserr::kPathNotFound;
    if (part == "." || part == "..") continue;
    if (part.find_first_not_of('.') == std::string::npos) return doserr::kPathNotFound;
    if (HasWildcard(part) && !(wildcards && is_last)) return doserr::kPathNotFound;
    // DOS drops the dot of an empty extension: "SONG." is SONG.
    if (part.back() == '.') part.pop_back();
    if (part.back() == '.') return doserr::kPathNotFound;
  }
  out.last = std::move(parts.back());
  parts.pop_back();
  out.dirs = std::move(parts);
  return 0;
}

bool NamesNoFile(const std::string& last) {
  return last.empty() || last == "." || last == "..";
}

enum class Kind { kDirectory, kFile, kAny };

bool IsKind(const fs::path& p, Kind kind) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return false;
  switch (kind) {
    case Kind::kDirectory:
      return S_ISDIR(st.st_mode);
    case Kind::kFile:
      return S_ISREG(st.st_mode);
    case Kind::kAny:
      break;
  }
  return true;
}

uint16_t DirectoryError(int error) {
  return error == ENOENT || error == ENOTDIR ? doserr::kPathNotFound : ErrorFromErrno(error, false);
}

// The host entry of `dir` that the DOS component `name` stands for: the exact
// spelling if it exists, else the first of its case variants in byte order,
// so that the choice never depends on the order the directory lists them.
uint16_t FindEntry(const fs::path& dir, const std::string& name, Kind kind, std::string& found) {
  if (IsKind(dir / name, kind)) {
    found = name;
    return 0;
  }
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return DirectoryError(errno);
  std::vector<std::string> variants;
  while (const dirent* e = ::readdir(d)) {
    if (SameNoCase(e->d_name, name)) variants.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(variants.begin(), variants.end());
  for (const auto& v : variants) {
    if (IsKind(dir / v, kind)) {
      found = v;
      return 0;
    }
  }
  return doserr::kFileNotFound;
}

// A DOS wildcard pattern against a host name, compared field by field as DOS
// compares 8.3 names, the extension being what follows the last dot.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  const auto [pattern_base, pattern_ext] = SplitExtension(pattern);
  const auto [name_base, name_ext] = SplitExtension(name);
  return FieldMatch(pattern_base, name_base) && FieldMatch(pattern_ext, name_ext);
}

// The host directory the directory steps of `p` lead to; ".." stops at the root.
uint16_t WalkDirectories(const fs::path& root, const DosPath& p, fs::path& dir) {
  std::vector<std::string> host;
  for (const auto& step : p.dirs) {
    if (step == ".") continue;
    if (step == "..") {
      if (!host.empty()) host.pop_back();
      continue;
    }
    fs::path here = root;
    for (const auto& h : host) here /= h;
    std::string found;
    const uint16_t code = FindEntry(here, step, Kind::kDirectory, found);
    if (code == doserr::kFileNotFound) return doserr::kPathNotFound;
    if (code != 0) return code;
    host.push_back(std::move(found));
  }
  dir = root;
  for (const auto& h : host) dir /= h;
  return 0;
}

}  // namespace

DosFiles::DosFiles(std::filesystem::path root) : root_(std::move(root)) {
  fds_.fill(-1);
}

DosFiles::~DosFiles() {
  for (std::size_t i = 0; i < fds_.size(); ++i) {
    if (fds_[i] < 0) continue;
    ::close(fds_[i]);
    if (replacing_[i].active) ::unlink(replacing_[i].temp.c_str());
  }
}

uint16_t DosFiles::Resolve(const std::string& dos_name, std::filesystem::path& out,
                           bool must_exist) const {
  DosPath p;
  if (const uint16_t code = ParseName(dos_name, false, p)) return code;
  fs::path dir;
  if (const uint16_t code = WalkDirectories(root_, p, dir)) return code;
  if (NamesNoFile(p.last)) return doserr::kPathNotFound;
  std::string found;
  const uint16_t code = FindEntry(dir, p.last, Kind::kAny, found);
  if (code == 0) {
    out = dir / found;
    return 0;
  }
  if (code != doserr::kFileNotFound || must_exist) return code;
  out = dir / p.last;
  return 0;
}

namespace {

// Takes a freshly opened descriptor into `slot`, refusing what DOS could not
// have opened as a file. The descriptor was opened non-blocking so that a
// FIFO cannot hang the program; files proper get blocking I/O back.
uint16_t Adopt(int fd, int& slot) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return ErrorFromErrno(error, false);
  }
  if (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    ::close(fd);
    return doserr::kAccessDenied;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  slot = fd;
  return 0;
}

uint16_t OpenInto(const fs::path& path, int flags, bool writing, int& slot) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ErrorFromErrno(errno, writing);
  return Adopt(fd, slot);
}

}  // namespace

namespace {

int* SlotOf(std::array<int, DosFiles::kMaxHandles>& fds, uint16_t handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + DosFiles::kMaxHandles) return nullptr;
  int& slot = fds[handle - kFirstHandle];
  return slot >= 0 ? &slot : nullptr;
}

}  // namespace

uint16_t DosFiles::Create(const std::string& dos_name, uint16_t& handle) {
  // The handle comes first: an existing file must not be truncated by a
  // create that then fails for want of one.
  const auto free = std::find(fds_.begin(), fds_.end(), -1);
  if (free == fds_.end()) return doserr::kTooManyFiles;
  fs::path path;
  if (const uint16_t code = Resolve(dos_name, path, false)) return code;
  if (const uint16_t code = OpenInto(path, O_RDWR | O_CREAT | O_TRUNC, true, *free)) return code;
  handle = static_cast<uint16_t>(kFirstHandle + (free - fds_.begin()));
  return 0;
}

uint16_t DosFiles::CreateReplacing(const std::string& dos_name, uint16_t& handle) {
  const auto free = std::find(fds_.begin(), fds_.end(), -1);
  if (free == fds_.end()) return doserr::kTooManyFiles;
  fs::path target;
  if (const uint16_t code = Resolve(dos_name, target, false)) return code;
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return doserr::kAccessDenied;
  // The rename below would replace a file the user may not write to.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return ErrorFromErrno(errno, true);
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX"));
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno, true);
  // The new file keeps the old one's permissions; a new name gets the usual.
  mode_t mode = 0666;
  if (exists) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd, mode);
  const std::size_t i = static_cast<std::size_t>(free - fds_.begin());
  *free = fd;
  replacing_[i] = {true, false, pattern, target};
  handle = static_cast<uint16_t>(kFirstHandle + i);
  return 0;
}

void DosFiles::Abandon(uint16_t handle) {
  int* slot = SlotOf(fds_, handle);
  if (slot == nullptr) return;
  const std::size_t i = static_cast<std::size_t>(slot - fds_.data());
  ::close(*slot);
  *slot = -1;
  if (replacing_[i].active) ::unlink(replacing_[i].temp.c_str());
  replacing_[i] = {};
}

uint16_t DosFiles::Commit(int slot, int fd) {
  Replacement r = std::move(replacing_[static_cast<std::size_t>(slot)]);
  replacing_[static_cast<std::size_t>(slot)] = {};
  uint16_t code = r.failed ? doserr::kWriteFault : 0;
  if (code == 0 && ::fsync(fd) != 0) code = ErrorFromErrno(errno, true);
  if (::close(fd) != 0 && errno != EINTR && code == 0) code = ErrorFromErrno(errno, true);
  if (code == 0 && ::rename(r.temp.c_str(), r.target.c_str()) != 0)
    code = ErrorFromErrno(errno, true);
  if (code != 0) {
    ::unlink(r.temp.c_str());
    return code;
  }
  // The new name must survive a crash too.
  const int dir = ::open(r.target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

uint16_t DosFiles::Open(const std::string& dos_name, uint16_t& handle) {
  const auto free = std::find(fds_.begin(), fds_.end(), -1);
  if (free == fds_.end()) return doserr::kTooManyFiles;
  fs::path path;
  if (const uint16_t code = Resolve(dos_name, path, true)) return code;
  if (const uint16_t code = OpenInto(path, O_RDONLY, false, *free)) return code;
  handle = static_cast<uint16_t>(kFirstHandle + (free - fds_.begin()));
  return 0;
}

uint16_t DosFiles::Read(uint16_t handle, void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  const int* slot = SlotOf(fds_, handle);
  if (slot == nullptr) return doserr::kInvalidHandle;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    const std::size_t chunk = std::min<uint32_t>(count - done, 1u << 30);
    const ssize_t n = ::read(*slot, bytes + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno, false);
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return 0;
}

void DosFiles::MarkFailed(uint16_t handle) {
  int* slot = SlotOf(fds_, handle);
  if (slot) replacing_[static_cast<std::size_t>(slot - fds_.data())].failed = true;
}

uint16_t DosFiles::Write(uint16_t handle, const void* buffer, uint32_t count) {
  const int* slot = SlotOf(fds_, handle);
  if (slot == nullptr) return doserr::kInvalidHandle;
  // DOS refuses a write on a read-only handle as access denied, where the
  // host would say EBADF.
  const int flags = ::fcntl(*slot, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) return doserr::kAccessDenied;
  const auto* bytes = static_cast<const char*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    const std::size_t chunk = std::min<uint32_t>(count - done, 1u << 30);
    const ssize_t n = ::write(*slot, bytes + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      MarkFailed(handle);
      return ErrorFromErrno(errno, true);
    }
    // A device that takes nothing would otherwise spin here forever.
    if (n == 0) {
      MarkFailed(handle);
      return doserr::kWriteFault;
    }
    done += static_cast<uint32_t>(n);
  }
  return 0;
}

uint16_t DosFiles::Close(uint16_t handle) {
  int* slot = SlotOf(fds_, handle);
  if (slot == nullptr) return doserr::kInvalidHandle;
  const int fd = *slot;
  *slot = -1;
  const int index = static_cast<int>(slot - fds_.data());
  if (replacing_[static_cast<std::size_t>(index)].active) return Commit(index, fd);
  // After EINTR the descriptor is gone on Linux; a retry could close another.
  if (::close(fd) != 0 && errno != EINTR) return ErrorFromErrno(errno, true);
  return 0;
}

uint16_t DosFiles::Size(uint16_t handle, uint32_t& size) {
  const int* slot = SlotOf(fds_, handle);
  if (slot == nullptr) return doserr::kInvalidHandle;
  // fstat rather than a seek to the end: callers read on from where they were.
  struct stat st;
  if (::fstat(*slot, &st) != 0) return ErrorFromErrno(errno, false);
  size = static_cast<uint32_t>(std::min<uint64_t>(
      static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)), std::numeric_limits<uint32_t>::max()));
  return 0;
}

uint16_t DosFiles::FindFirst(const std::string& dos_name) {
  DosPath p;
  if (const uint16_t code = ParseName(dos_name, true, p)) return code;
  fs::path dir;
  if (const uint16_t code = WalkDirectories(root_, p, dir)) return code;
  if (NamesNoFile(p.last)) return doserr::kPathNotFound;
  if (!HasWildcard(p.last)) {
    std::string found;
    const uint16_t code = FindEntry(dir, p.last, Kind::kFile, found);
    return code == doserr::kFileNotFound ? doserr::kNoMoreFiles : code;
  }
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return DirectoryError(errno);
  bool matched = false;
  while (const dirent* e = ::readdir(d)) {
    // Host dot-files have no DOS name.
    if (e->d_name[0] == '.') continue;
    if (WildcardMatch(p.last, e->d_name) && IsKind(dir / e->d_name, Kind::kFile)) {
      matched = true;
      break;
    }
  }
  ::closedir(d);
  return matched ? 0 : doserr::kNoMoreFiles;
}

}  // namespace platform
