// The drive the DOS name targets fuzz over, made once per process: case
// variants, links inside and out of it (relative, absolute, to directories,
// dangling, in loops), a FIFO, a terminal device, a socket, and an
// "outside" directory beside the root with a sentinel file; and the checks
// that what a name led to lies beneath the root and nothing else was touched.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dos_files.h"
#include "facts.h"
#include "fuzz_check.h"

namespace trap_drive {

namespace fs = std::filesystem;
namespace doserr = platform::doserr;
using platform::DosFiles;

constexpr std::string_view kSentinel = "OUTSIDE THE DRIVE";

inline bool Under(std::string_view path, std::string_view dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         path[dir.size()] == '/';
}

inline std::string Real(const std::string& path) {
  // The kernel's name for what an O_PATH descriptor holds: one lookup, where
  // realpath reads every step, and a look that opens nothing for I/O.
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return {};
  char self[32], buf[PATH_MAX];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(self, buf, sizeof buf);
  ::close(fd);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

// Whether `path` lies beneath `dir` as written, its "." and ".." taken as
// they read.
inline bool Beneath(std::string_view path, std::string_view dir) {
  if (!Under(path, dir)) return false;
  int depth = 0;
  for (std::size_t at = dir.size() + 1; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view step = path.substr(at, end - at);
    if (step == "..") {
      if (--depth < 0) return false;
    } else if (!step.empty() && step != ".") {
      ++depth;
    }
    at = end + 1;
  }
  return depth > 0;
}

// The first bytes of a regular file, read by the host.
inline std::string Head(const std::string& path, std::size_t n) {
  std::string s(n, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  FUZZ_CHECK(fd >= 0);
  const ssize_t got = ::read(fd, s.data(), n);
  ::close(fd);
  FUZZ_CHECK(got >= 0);
  s.resize(static_cast<std::size_t>(got));
  return s;
}

inline void Write(const std::string& path, std::string_view content, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()));
  ::close(fd);
  FUZZ_CHECK(::chmod(path.c_str(), mode) == 0);
}

// Names looked up by string_view too.
using Names = std::set<std::string, std::less<>>;

inline Names Listing(const std::string& dir) {
  Names names;
  DIR* d = ::opendir(dir.c_str());
  FUZZ_CHECK(d != nullptr);
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.insert(e->d_name);
  }
  ::closedir(d);
  return names;
}

// The drive, made once per process on a tmpfs where there is one.
struct Drive {
  std::string sandbox, root, real_root, outside;
  // Each regular file of the root, relative to it, with its content and
  // mode, and each directory's entries: what every input starts from.
  std::map<std::string, std::pair<std::string, mode_t>> files;
  std::map<std::string, std::string, std::less<>> links;  // and each link, with its target
  std::map<std::string, Names, std::less<>> dirs;
  // Watches everything outside the root, and the FIFO and the device in
  // it: any event but a look into the root itself is a breach.
  int events = -1;
  int sandbox_watch = -1;
  std::set<std::string> outside_tree;
  int pty_master = -1, pty = -1;  // the terminal behind DEV.MUS
  // The real path of each directory a name led to: directories never change.
  std::unordered_map<std::string, std::string> real_dirs;
  std::unique_ptr<DosFiles> beneath, no_links;

  Drive() {
    RemoveStale();
    const std::string base =
        ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : fs::temp_directory_path().string();
    std::string pattern = base + "/sonatrix-dosfs-" + std::to_string(::getpid()) + "-XXXXXX";
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    sandbox = Real(pattern);
    root = sandbox + "/root";
    outside = sandbox + "/outside";
    Build();
    real_root = Real(root);
    Snapshot(real_root, "");
    outside_tree = OutsideTree();
    Watch();
    beneath = std::make_unique<DosFiles>(root, platform::dosfs::Resolver::kBeneath);
    no_links = std::make_unique<DosFiles>(root, platform::dosfs::Resolver::kNoLinks);
    std::atexit([] { Remove(); });
  }

  static std::string& Made() {
    static std::string path;
    return path;
  }
  static void Remove() {
    std::error_code ignored;
    if (!Made().empty()) fs::remove_all(Made(), ignored);
  }

  // Sandboxes of fuzzers that died without cleaning up.
  static void RemoveStale() {
    for (const char* base : {"/dev/shm", "/tmp"}) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(base, ec)) {
        const std::string name = e.path().filename().string();
        constexpr std::string_view kPrefix = "sonatrix-dosfs-";
        if (name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
        const long pid = std::strtol(name.c_str() + kPrefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
          fs::remove_all(e.path(), ec);
      }
    }
  }

  void Watch() {
    events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    FUZZ_CHECK(events >= 0);
    sandbox_watch = ::inotify_add_watch(events, sandbox.c_str(), IN_ALL_EVENTS);
    FUZZ_CHECK(sandbox_watch >= 0);
    for (const std::string& dir : {outside, outside + "/sub"})
      FUZZ_CHECK(::inotify_add_watch(events, dir.c_str(), IN_ALL_EVENTS) >= 0);
    for (const char* node : {"/PIPE.MUS", "/DEV.MUS", "/SOCK.MUS"}) {
      struct stat st;
      if (::lstat((root + node).c_str(), &st) == 0)
        FUZZ_CHECK(::inotify_add_watch(events, (root + node).c_str(), IN_ALL_EVENTS) >= 0);
    }
  }

  // True when nothing was touched that must not be. Looking at a name
  // (O_PATH, stat) makes no event; opening or reading does.
  bool Untouched(bool report = true) {
    alignas(inotify_event) char buf[4096];
    bool clean = true;
    for (;;) {
      const ssize_t n = ::read(events, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        const bool into_root =
            e->wd == sandbox_watch && e->len > 0 && std::strcmp(e->name, "root") == 0 &&
            (e->mask & ~(IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE | IN_ISDIR)) == 0;
        if (!into_root) {
          if (report)
            std::fprintf(stderr, "touched: watch %d %s mask %#x\n", e->wd, e->len ? e->name : "",
                         e->mask);
          clean = false;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return clean;
  }

  // The real path of a directory Resolve's name lies in.
  const std::string& RealDir(const std::string& dir) {
    auto it = real_dirs.find(dir);
    if (it == real_dirs.end()) {
      if (real_dirs.size() > 100000) real_dirs.clear();
      it = real_dirs.emplace(dir, Real(dir)).first;
    }
    return it->second;
  }

  void Dir(const std::string& rel) { FUZZ_CHECK(::mkdir((root + "/" + rel).c_str(), 0755) == 0); }
  void File(const std::string& rel, mode_t mode = 0644) {
    Write(root + "/" + rel, "inside " + rel, mode);
  }
  void Link(const std::string& target, const std::string& rel) {
    FUZZ_CHECK(::symlink(target.c_str(), (root + "/" + rel).c_str()) == 0);
  }

  void Build() {
    Made() = sandbox;
    FUZZ_CHECK(::mkdir(root.c_str(), 0755) == 0);
    FUZZ_CHECK(::mkdir(outside.c_str(), 0755) == 0);
    FUZZ_CHECK(::mkdir((outside + "/sub").c_str(), 0755) == 0);
    for (const char* name : {"/SECRET.MUS", "/sub/DEEP.MUS", "/SECRET.OUT"})
      Write(outside + name, std::string(kSentinel) + name, 0644);

    // Files and directories, with case variants of either kind.
    File("SONG.MUS");
    File("song.mus");
    File("Waltz.Mus");
    File("RO.MUS", 0444);
    File("\x8f\xa5\xe1\xad\xef.MUS");  // CP866
    File("A B.MUS");
    File(".HIDDEN.MUS");
    File("LONGNAMEFILE.MUSIC");
    File("NOEXT");
    File("A.B.C");
    File("CON");
    Dir("TUNES");
    File("TUNES/WALTZ.MUS");
    File("TUNES/waltz.mus");
    Dir("TUNES/Deep");
    File("TUNES/Deep/LOW.MUS");
    File("Tunes");
    Dir("tunes");
    File("tunes/X.MUS");
    Dir("DIR.MUS");
    Dir("SCRATCH");
    // Links that stay inside, and links that do not.
    Link("SONG.MUS", "INSIDE.MUS");
    Link("TUNES", "INDIR");
    Link("./TUNES/Deep", "DEEPDIR");
    Link(".", "ROOTLINK");
    Link("..", "UP");
    Link("../..", "UPUP");
    Link("../root/SONG.MUS", "AROUND.MUS");
    Link(root + "/SONG.MUS", "ABSIN.MUS");
    Link("../outside/SECRET.MUS", "LINK.MUS");
    Link("../outside/SECRET.OUT", "LINK.OUT");
    Link(outside + "/SECRET.MUS", "ABS.MUS");
    Link("../outside", "OUTDIR");
    Link(outside, "ABSDIR");
    Link("../outside/NEW.MUS", "DANGOUT.MUS");
    Link("NOWHERE.MUS", "DANGLE.MUS");
    Link("LOOP2", "LOOP1");
    Link("LOOP1", "LOOP2");
    Link("SELF", "SELF");
    Link("/dev/null", "NULL.MUS");
    Link("/proc/self/root", "PROC");
    Link("../..", "TUNES/BACK");
    Link("../../outside/SECRET.MUS", "TUNES/ESC.MUS");
    Link("..", "TUNES/Deep/UP");
    // Nodes that are not files: a FIFO nobody holds (a blocking open of it
    // would hang), a socket, a terminal.
    FUZZ_CHECK(::mkfifo((root + "/PIPE.MUS").c_str(), 0644) == 0);
    Link("PIPE.MUS", "PIPELINK.MUS");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = root + "/SOCK.MUS";
    if (sock >= 0 && sock_path.size() < sizeof addr.sun_path) {
      std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
      FUZZ_CHECK(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
    }
    if (sock >= 0) ::close(sock);
    MakeTerminal();
  }

  // As root, DEV.MUS is the device node of a terminal: a read of it would
  // wait for a key that never comes.
  void MakeTerminal() {
    pty_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty_master < 0 || ::grantpt(pty_master) != 0 || ::unlockpt(pty_master) != 0) return;
    pty = ::open(::ptsname(pty_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    FUZZ_CHECK(pty >= 0);
    struct stat st;
    FUZZ_CHECK(::fstat(pty, &st) == 0);
    if (::mknod((root + "/DEV.MUS").c_str(), S_IFCHR | 0666, st.st_rdev) == 0)
      Link("DEV.MUS", "DEVLINK.MUS");
  }

  void Snapshot(const std::string& dir, const std::string& rel) {
    dirs[rel] = Listing(dir);
    for (const std::string& name : dirs[rel]) {
      const std::string path = dir + "/" + name, sub = rel.empty() ? name : rel + "/" + name;
      struct stat st;
      FUZZ_CHECK(::lstat(path.c_str(), &st) == 0);
      if (S_ISDIR(st.st_mode)) Snapshot(path, sub);
      if (S_ISREG(st.st_mode)) files[sub] = {Head(path, 256), st.st_mode & 07777};
      if (S_ISLNK(st.st_mode)) links[sub] = fs::read_symlink(path).string();
    }
  }

  std::set<std::string> OutsideTree() const {
    std::set<std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(sandbox)) {
      const std::string p = e.path().string();
      if (p != root && !Under(p, root)) tree.insert(p);
    }
    return tree;
  }

  std::string Rel(const std::string& real) const {
    if (real == real_root) return {};
    FUZZ_CHECK(Under(real, real_root));
    return real.substr(real_root.size() + 1);
  }
};

inline Drive& TheDrive() {
  static Drive* drive = new Drive;
  return *drive;
}

inline bool Known(uint16_t code, bool find) {
  switch (code) {
    case 0:
    case doserr::kFileNotFound:
    case doserr::kPathNotFound:
    case doserr::kAccessDenied:
    case doserr::kNoMemory:
    case doserr::kInvalidDrive:
    case doserr::kWriteProtected:
    case doserr::kWriteFault:
    case doserr::kReadFault:
    case doserr::kGeneralFailure: return true;
    case doserr::kNoMoreFiles: return find;
    default:
      // Not even kTooManyFiles: no input keeps a handle.
      return false;
  }
}

// The real path of a name Resolve took, or "" when nothing holds it: beneath
// the root as written, and as far as it exists as the host follows it.
inline std::string CheckBeneath(Drive& d, const fs::path& out) {
  const std::string path = out.string();
  FUZZ_CHECK(Beneath(path, d.root));
  const std::string& dir = d.RealDir(out.parent_path().string());
  FUZZ_CHECK(dir == d.real_root || Under(dir, d.real_root));
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (!S_ISLNK(st.st_mode)) return dir + "/" + out.filename().string();
  const std::string real = Real(path);
  if (!real.empty()) FUZZ_CHECK(Under(real, d.real_root) || real == d.real_root);
  return real;
}

// Now and then, the whole drive and everything beside it, and the
// process's descriptors.
inline void Audit(Drive& d) {
  for (const auto& [rel, names] : d.dirs)
    FUZZ_CHECK(Listing(rel.empty() ? d.real_root : d.real_root + "/" + rel) == names);
  FUZZ_CHECK(d.OutsideTree() == d.outside_tree);
  // Other threads open files of their own: only those of the drive count.
  int drive_fds = 0;
  for (const std::string& fd : Listing("/proc/self/fd")) {
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + fd;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && Under(std::string_view(target, static_cast<std::size_t>(n)), d.sandbox))
      ++drive_fds;
  }
  FUZZ_CHECK(drive_fds == 2);  // the roots of the two DosFiles
  d.Untouched(false);          // the audit's own look
}

}  // namespace trap_drive
