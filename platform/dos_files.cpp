#include "dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "dos_files_internal.h"
#include "facts.h"

namespace platform {

namespace dosfs {

uint16_t ErrorFromErrno(int error, bool writing) {
  switch (error) {
    case ENOENT: return doserr::kFileNotFound;
    case ENOTDIR: return doserr::kPathNotFound;
    case EMFILE:
    case ENFILE: return doserr::kTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EXDEV:  // a link that leads out of the drive
    case ELOOP: return doserr::kAccessDenied;
    case EBADF: return doserr::kInvalidHandle;
    case ENOMEM: return doserr::kNoMemory;
    case EROFS: return doserr::kWriteProtected;
    case EIO: return writing ? doserr::kWriteFault : doserr::kReadFault;
    case ENOSPC:
    case EFBIG: return doserr::kWriteFault;
    default: break;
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

// What each byte is to a DOS name, as bits. Control characters (NUL above
// all) are refused with the rest DOS refuses: they must never reach a host
// call. A table, not a search of a string per byte: names are parsed on
// every call.
constexpr uint8_t kSeparator = 1, kRefused = 2, kDot = 4, kWildcard = 8;
constexpr std::array<uint8_t, 256> kNameBytes = [] {
  std::array<uint8_t, 256> kinds{};
  for (std::size_t c = 0; c < 0x20; ++c) kinds[c] = kRefused;
  for (const char c : std::string_view("\"<>|+,;=[]:"))
    kinds[static_cast<unsigned char>(c)] = kRefused;
  kinds['\\'] = kinds['/'] = kSeparator;
  kinds['.'] = kDot;
  kinds['*'] = kinds['?'] = kWildcard;
  return kinds;
}();

uint8_t KindOf(char c) {
  return kNameBytes[static_cast<unsigned char>(c)];
}

// One step of a name: where it ends (at a separator or the name's end) and
// how much of it is kept, 0 when DOS refuses it.
struct Step {
  const char* end;
  std::size_t kept;
};

Step NextStep(const char* at, const char* end, bool wildcards) {
  const char* stop = at;
  uint8_t any = 0, all = 0xff;
  for (; stop != end; ++stop) {
    const uint8_t kind = KindOf(*stop);
    if (kind & kSeparator) break;
    any |= kind;
    all &= kind;
  }
  std::size_t size = static_cast<std::size_t>(stop - at);
  if (size == 0 || (any & kRefused)) return {stop, 0};
  // "." and ".." stay as they are; other names all of dots are refused.
  if (all & kDot) return {stop, size <= 2 ? size : 0};
  if ((any & kWildcard) && !(wildcards && stop == end)) return {stop, 0};
  // DOS drops the dot of an empty extension: "SONG." is SONG.
  if (at[size - 1] == '.') --size;
  if (at[size - 1] == '.') return {stop, 0};
  // No host file has a longer name: a save would fail only at its close.
  if (size > NAME_MAX) return {stop, 0};
  return {stop, size};
}

}  // namespace

namespace dosfs {

uint16_t ParseName(const std::string& dos_name, bool wildcards, DosPath& out) {
  const char* at = dos_name.data();
  const char* const end = at + dos_name.size();
  if (dos_name.size() >= 2 && at[1] == ':') {
    if (at[0] != 'C' && at[0] != 'c') return doserr::kInvalidDrive;
    at += 2;
  }
  // A leading separator is the root, which is also the current directory.
  if (at != end && (KindOf(*at) & kSeparator)) ++at;
  // Every refusal is the same error, so a first pass checks the steps and
  // counts them; they are kept only when all pass, in storage of their size.
  std::size_t dirs = 0;
  for (const char* from = at;; ++dirs) {
    const Step s = NextStep(from, end, wildcards);
    if (s.kept == 0) return doserr::kPathNotFound;
    if (s.end == end) break;
    from = s.end + 1;
  }
  out.dirs.resize(dirs);
  for (std::size_t i = 0;; ++i) {
    const Step s = NextStep(at, end, wildcards);
    (i < dirs ? out.dirs[i] : out.last).assign(at, s.kept);
    if (s.end == end) break;
    at = s.end + 1;
  }
  return 0;
}

}  // namespace dosfs

namespace {

using dosfs::DosPath;
using dosfs::ParseName;

bool NamesNoFile(const std::string& last) {
  return last.empty() || last == "." || last == "..";
}

enum class Kind { kDirectory, kFile, kAny };

uint16_t DirectoryError(int error) {
  return error == ENOENT || error == ENOTDIR ? doserr::kPathNotFound : ErrorFromErrno(error, false);
}

// A descriptor closed with its scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int release() { return std::exchange(fd, -1); }
};

// A DOS file may only be a regular file: a directory, device, FIFO or
// socket behind a name could hang the program or reach the host's devices.
bool IsRegular(const struct stat& st) {
  return S_ISREG(st.st_mode);
}

// DOS's read-only attribute is the owner's write bit; root passes every
// access check, so the kernel's word is not enough.
bool ReadOnly(const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0;
}

}  // namespace

namespace dosfs {

int OpenBeneath(int root_fd, const std::string& rel, int flags, unsigned mode, Resolver resolver) {
  flags |= O_CLOEXEC;
#ifdef RESOLVE_BENEATH
  const char* path = rel.empty() ? "." : rel.c_str();
  if (resolver == Resolver::kBeneath) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
      fd = ::syscall(SYS_openat2, root_fd, path, &how, sizeof how);
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  }
#else
  (void)resolver;  // a system without openat2 (the web build)
#endif
  // No openat2: every step is opened without following a link, so a link
  // anywhere on the way is refused, inside the drive or not.
  Fd dir(::openat(root_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return -1;
  std::size_t start = 0;
  for (;;) {
    const auto slash = rel.find('/', start);
    if (slash == std::string::npos) break;
    const std::string step = rel.substr(start, slash - start);
    if (step == "..") {
      errno = EXDEV;
      return -1;
    }
    Fd next(::openat(dir.fd, step.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) return -1;
    std::swap(dir.fd, next.fd);
    start = slash + 1;
  }
  const std::string last = rel.substr(start);
  if (last == "..") {
    errno = EXDEV;
    return -1;
  }
  int fd;
  do {
    fd = ::openat(dir.fd, last.empty() ? "." : last.c_str(), flags | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace dosfs

namespace {

using dosfs::OpenBeneath;

// The drive as the lookups see it: names are resolved beneath its root.
struct Tree {
  int root_fd;
  dosfs::Resolver resolver;
};

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

// What a name beneath the root is, looked at without opening it for I/O.
bool Stat(const Tree& t, const std::string& rel, struct stat& st) {
  Fd fd(OpenBeneath(t.root_fd, rel, O_PATH, 0, t.resolver));
  return fd.fd >= 0 && ::fstat(fd.fd, &st) == 0;
}

bool IsKind(const Tree& t, const std::string& rel, Kind kind) {
  struct stat st;
  if (!Stat(t, rel, st)) return false;
  switch (kind) {
    case Kind::kDirectory: return S_ISDIR(st.st_mode);
    case Kind::kFile: return IsRegular(st);
    case Kind::kAny: break;
  }
  // Only without links does the lookup see a link itself; it leads nowhere.
  return !S_ISLNK(st.st_mode);
}

// Whether anything at all holds the name, a link looked at, not followed.
bool Taken(const Tree& t, const std::string& rel) {
  Fd fd(OpenBeneath(t.root_fd, rel, O_PATH | O_NOFOLLOW, 0, t.resolver));
  return fd.fd >= 0;
}

// The entries of `dir` that `keep` takes, in the order the directory lists
// them. Only those are copied: most lookups want one name of many.
template <class Keep>
uint16_t List(const Tree& t, const std::string& dir, Keep keep, std::vector<std::string>& names) {
  const int fd = OpenBeneath(t.root_fd, dir, O_RDONLY | O_DIRECTORY, 0, t.resolver);
  if (fd < 0) return DirectoryError(errno);
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    const int error = errno;
    ::close(fd);
    return DirectoryError(error);
  }
  while (const dirent* e = ::readdir(d)) {
    if (keep(std::string_view(e->d_name))) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  return 0;
}

// The entry of `dir` that the DOS component `name` stands for: the exact
// spelling if it exists, else the first of its case variants in byte order,
// so that the choice never depends on the order the directory lists them.
uint16_t FindEntry(const Tree& t, const std::string& dir, const std::string& name, Kind kind,
                   std::string& found) {
  if (IsKind(t, Join(dir, name), kind)) {
    found = name;
    return 0;
  }
  std::vector<std::string> variants;
  const auto variant = [&name](std::string_view n) { return SameNoCase(n, name); };
  if (const uint16_t code = List(t, dir, variant, variants)) return code;
  std::sort(variants.begin(), variants.end());
  for (const auto& v : variants) {
    if (IsKind(t, Join(dir, v), kind)) {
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

// The directory, relative to the root, that the steps of `p` lead to; ".."
// stops at the root.
uint16_t WalkDirectories(const Tree& t, const DosPath& p, std::string& dir) {
  std::vector<std::string> host;
  for (const auto& step : p.dirs) {
    if (step == ".") continue;
    if (step == "..") {
      if (!host.empty()) host.pop_back();
      continue;
    }
    std::string here;
    for (const auto& h : host) here = Join(here, h);
    std::string found;
    const uint16_t code = FindEntry(t, here, step, Kind::kDirectory, found);
    if (code == doserr::kFileNotFound) return doserr::kPathNotFound;
    if (code != 0) return code;
    host.push_back(std::move(found));
  }
  dir.clear();
  for (const auto& h : host) dir = Join(dir, h);
  return 0;
}

// The name, relative to the root, that a DOS name stands for.
uint16_t ResolveRelative(const Tree& t, const std::string& dos_name, std::string& rel,
                         bool must_exist) {
  if (t.root_fd < 0) return doserr::kPathNotFound;
  DosPath p;
  if (const uint16_t code = ParseName(dos_name, false, p)) return code;
  std::string dir;
  if (const uint16_t code = WalkDirectories(t, p, dir)) return code;
  if (NamesNoFile(p.last)) return doserr::kPathNotFound;
  std::string found;
  const uint16_t code = FindEntry(t, dir, p.last, Kind::kAny, found);
  if (code == 0) {
    rel = Join(dir, found);
    return 0;
  }
  if (code != doserr::kFileNotFound || must_exist) return code;
  rel = Join(dir, p.last);
  // A link that cannot be followed within the drive keeps its name: writing
  // there would replace it, or go where it leads.
  if (Taken(t, rel)) return doserr::kAccessDenied;
  return 0;
}

// An existing name may only be written over when it is a plain file that is
// not read-only.
uint16_t CheckWritable(const Tree& t, const std::string& rel, bool& exists) {
  struct stat st;
  exists = Stat(t, rel, st);
  if (!exists) return 0;
  if (!IsRegular(st) || ReadOnly(st)) return doserr::kAccessDenied;
  return 0;
}

}  // namespace

DosFiles::DosFiles(std::filesystem::path root, dosfs::Resolver resolver)
    : root_(std::move(root)), resolver_(resolver) {
  root_fd_ = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  fds_.fill(-1);
}

DosFiles::~DosFiles() {
  for (std::size_t i = 0; i < fds_.size(); ++i) {
    if (fds_[i] >= 0) Drop(static_cast<int>(i));
  }
  if (root_fd_ >= 0) ::close(root_fd_);
}

uint16_t DosFiles::Resolve(const std::string& dos_name, std::filesystem::path& out,
                           bool must_exist) const {
  std::string rel;
  if (const uint16_t code = ResolveRelative(Tree{root_fd_, resolver_}, dos_name, rel, must_exist))
    return code;
  out = root_ / rel;
  return 0;
}

namespace {

// Takes a freshly opened descriptor into `slot`, refusing what DOS could not
// have opened as a file. The descriptor was opened non-blocking so that
// nothing can hang the program; files proper get blocking I/O back.
uint16_t Adopt(int fd, bool writing, int& slot) {
  if (fd < 0) return ErrorFromErrno(errno, writing);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return ErrorFromErrno(error, false);
  }
  if (!IsRegular(st)) {
    ::close(fd);
    return doserr::kAccessDenied;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  slot = fd;
  return 0;
}

int* SlotOf(std::array<int, DosFiles::kMaxHandles>& fds, uint16_t handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + DosFiles::kMaxHandles) return nullptr;
  int& slot = fds[handle - kFirstHandle];
  return slot >= 0 ? &slot : nullptr;
}

constexpr int kIoFlags = O_NONBLOCK | O_NOCTTY;

}  // namespace

uint16_t DosFiles::Create(const std::string& dos_name, uint16_t& handle) {
  // The handle comes first: an existing file must not be truncated by a
  // create that then fails for want of one.
  const auto free = std::find(fds_.begin(), fds_.end(), -1);
  if (free == fds_.end()) return doserr::kTooManyFiles;
  std::string rel;
  if (const uint16_t code = ResolveRelative(Tree{root_fd_, resolver_}, dos_name, rel, false))
    return code;
  bool exists = false;
  if (const uint16_t code = CheckWritable(Tree{root_fd_, resolver_}, rel, exists)) return code;
  const int fd = OpenBeneath(root_fd_, rel, O_RDWR | O_CREAT | O_TRUNC | kIoFlags, 0666, resolver_);
  if (const uint16_t code = Adopt(fd, true, *free)) return code;
  handle = static_cast<uint16_t>(kFirstHandle + (free - fds_.begin()));
  return 0;
}

namespace {

// ".NAME.xxxxxx": hidden from DOS (no DOS name starts with a dot) and tied
// to the file it will become.
// A long NAME is cut so that the whole stays a name the host takes.
std::string TempPrefix(const std::string& name) {
  // Appended piece by piece: GCC 12 at -O3 takes "." + a temporary for an
  // overlapping copy (-Wrestrict).
  std::string s(1, '.');
  s.append(name, 0, NAME_MAX - 8);
  s += '.';
  return s;
}

std::string TempName(const std::string& name, std::mt19937& rng) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s = TempPrefix(name);
  for (int i = 0; i < 6; ++i) s += kChars[rng() % (sizeof kChars - 1)];
  return s;
}

// Whether `entry` is a hidden name TempName made with this TempPrefix.
bool IsTempOf(std::string_view entry, std::string_view prefix) {
  return entry.size() == prefix.size() + 6 && entry.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

uint16_t DosFiles::CreateReplacing(const std::string& dos_name, uint16_t& handle) {
  const auto free = std::find(fds_.begin(), fds_.end(), -1);
  if (free == fds_.end()) return doserr::kTooManyFiles;
  std::string rel;
  if (const uint16_t code = ResolveRelative(Tree{root_fd_, resolver_}, dos_name, rel, false))
    return code;
  bool exists = false;
  if (const uint16_t code = CheckWritable(Tree{root_fd_, resolver_}, rel, exists)) return code;
  struct stat old {};
  if (exists) Stat(Tree{root_fd_, resolver_}, rel, old);
  const auto slash = rel.rfind('/');
  const std::string dir_rel = slash == std::string::npos ? "" : rel.substr(0, slash);
  const std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  Fd dir(OpenBeneath(root_fd_, dir_rel, O_PATH | O_DIRECTORY, 0, resolver_));
  if (dir.fd < 0) return DirectoryError(errno);

  // A save killed before its rename left its bytes under a hidden name.
  std::vector<std::string> temps;
  const std::string prefix = TempPrefix(name);
  const auto temp_of = [&prefix](std::string_view e) { return IsTempOf(e, prefix); };
  if (List(Tree{root_fd_, resolver_}, dir_rel, temp_of, temps) == 0) {
    for (const auto& e : temps) ::unlinkat(dir.fd, e.c_str(), 0);
  }

  // The new file keeps the old one's permissions; a new name gets the usual.
  mode_t mode = 0666;
  if (exists) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  // An unnamed file needs no cleaning up whatever happens to the program;
  // where the file system has none, a hidden name stands in.
  std::string temp;
  int fd = ::openat(dir.fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) {
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
      temp = TempName(name, rng_);
      fd = ::openat(dir.fd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return ErrorFromErrno(errno, true);
  }
  ::fchmod(fd, mode);
  const std::size_t i = static_cast<std::size_t>(free - fds_.begin());
  *free = fd;
  replacing_[i] = {true, false, dir.release(), name, temp};
  handle = static_cast<uint16_t>(kFirstHandle + i);
  return 0;
}

void DosFiles::Drop(int slot) {
  Replacement& r = replacing_[static_cast<std::size_t>(slot)];
  ::close(fds_[static_cast<std::size_t>(slot)]);
  fds_[static_cast<std::size_t>(slot)] = -1;
  if (r.active) {
    if (!r.temp.empty()) ::unlinkat(r.dir_fd, r.temp.c_str(), 0);
    ::close(r.dir_fd);
  }
  r = {};
}

void DosFiles::Abandon(uint16_t handle) {
  int* slot = SlotOf(fds_, handle);
  if (slot == nullptr) return;
  Drop(static_cast<int>(slot - fds_.data()));
}

uint16_t DosFiles::Commit(int slot, int fd) {
  Replacement r = std::move(replacing_[static_cast<std::size_t>(slot)]);
  replacing_[static_cast<std::size_t>(slot)] = {};
  Fd dir(r.dir_fd);
  uint16_t code = r.failed ? doserr::kWriteFault : 0;
  if (code == 0 && ::fsync(fd) != 0) code = ErrorFromErrno(errno, true);
  // An unnamed file gets a hidden name only now, for the moment before the
  // rename: a name cannot be replaced by linking.
  if (code == 0 && r.temp.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int tries = 0; tries < 100; ++tries) {
      r.temp = TempName(r.name, rng_);
      if (::linkat(AT_FDCWD, self.c_str(), dir.fd, r.temp.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      const int error = errno;
      r.temp.clear();
      if (error != EEXIST) {
        code = ErrorFromErrno(error, true);
        break;
      }
    }
    if (code == 0 && r.temp.empty()) code = doserr::kWriteFault;
  }
  if (::close(fd) != 0 && errno != EINTR && code == 0) code = ErrorFromErrno(errno, true);
  if (code == 0 && ::renameat(dir.fd, r.temp.c_str(), dir.fd, r.name.c_str()) != 0)
    code = ErrorFromErrno(errno, true);
  if (code != 0) {
    if (!r.temp.empty()) ::unlinkat(dir.fd, r.temp.c_str(), 0);
    return code;
  }
  // The new name must survive a crash too.
  Fd sync(::openat(dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (sync.fd >= 0) ::fsync(sync.fd);
  return 0;
}

uint16_t DosFiles::Open(const std::string& dos_name, uint16_t& handle) {
  const auto free = std::find(fds_.begin(), fds_.end(), -1);
  if (free == fds_.end()) return doserr::kTooManyFiles;
  std::string rel;
  if (const uint16_t code = ResolveRelative(Tree{root_fd_, resolver_}, dos_name, rel, true))
    return code;
  // Looked at before it is opened: opening a device can itself do things.
  struct stat st;
  if (!Stat(Tree{root_fd_, resolver_}, rel, st)) return ErrorFromErrno(errno, false);
  if (!IsRegular(st)) return doserr::kAccessDenied;
  const int fd = OpenBeneath(root_fd_, rel, O_RDONLY | kIoFlags, 0, resolver_);
  if (const uint16_t code = Adopt(fd, false, *free)) return code;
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
  const Tree t = Tree{root_fd_, resolver_};
  if (t.root_fd < 0) return doserr::kPathNotFound;
  DosPath p;
  if (const uint16_t code = ParseName(dos_name, true, p)) return code;
  std::string dir;
  if (const uint16_t code = WalkDirectories(t, p, dir)) return code;
  if (NamesNoFile(p.last)) return doserr::kPathNotFound;
  if (!HasWildcard(p.last)) {
    std::string found;
    const uint16_t code = FindEntry(t, dir, p.last, Kind::kFile, found);
    return code == doserr::kFileNotFound ? doserr::kNoMoreFiles : code;
  }
  // Host dot-files have no DOS name.
  const auto match = [&p](std::string_view n) { return n[0] != '.' && WildcardMatch(p.last, n); };
  std::vector<std::string> names;
  if (const uint16_t code = List(t, dir, match, names)) return code;
  for (const auto& n : names) {
    if (IsKind(t, Join(dir, n), Kind::kFile)) return 0;
  }
  return doserr::kNoMoreFiles;
}

}  // namespace platform
