// Arbitrary bytes as DOS names, handed to the file services over a drive
// full of traps: case variants, links inside and out of it (relative,
// absolute, to directories, dangling, in loops), a FIFO, a terminal device,
// a socket, and an "outside" directory beside the root with a sentinel file.
//
// The input: a first byte whose low bit picks the resolver (0 openat2's
// RESOLVE_BENEATH, 1 no links at all), then up to two lines, each an
// operation letter and a name:
//   R Resolve   E Resolve an existing name   O Open, Size, Read, Close
//   C Create, Write, Close   W CreateReplacing, Write, Close
//   A CreateReplacing, Write, Abandon   F FindFirst
// (any other letter picks one by its value).
//
// Invariants: a name Resolve takes lies beneath the root, as written and as
// the host follows it; what Open opens is what Resolve names, a regular file
// beneath the root; nothing outside the root is created, changed or read;
// no FIFO or device is opened for I/O and no call blocks (libFuzzer's
// -timeout); every code is one the program knows; a failed or abandoned
// write leaves the directory as it was. What the input created is removed
// and what it wrote over restored, so every input meets the same drive.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos_files.h"
#include "facts.h"
#include "fuzz_check.h"

namespace {

namespace fs = std::filesystem;
namespace doserr = platform::doserr;
using platform::DosFiles;

constexpr std::string_view kSentinel = "OUTSIDE THE DRIVE";
constexpr std::string_view kWritten = "written by the fuzzer";
constexpr int kMaxOps = 2;

bool Under(std::string_view path, std::string_view dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         path[dir.size()] == '/';
}

std::string Real(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

// The first bytes of a regular file, read by the host.
std::string Head(const std::string& path, std::size_t n) {
  std::string s(n, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  FUZZ_CHECK(fd >= 0);
  const ssize_t got = ::read(fd, s.data(), n);
  ::close(fd);
  FUZZ_CHECK(got >= 0);
  s.resize(static_cast<std::size_t>(got));
  return s;
}

void Write(const std::string& path, std::string_view content, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()));
  ::close(fd);
  FUZZ_CHECK(::chmod(path.c_str(), mode) == 0);
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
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
  std::map<std::string, std::string> links;  // and each link, with its target
  std::map<std::string, std::set<std::string>> dirs;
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

Drive& TheDrive() {
  static Drive* drive = new Drive;
  return *drive;
}

bool Known(uint16_t code, bool find) {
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

// What one input did to the drive, to be undone after it.
struct Undo {
  std::set<std::string> created, overwritten, dirs;
};

// The real path of a name Resolve took, or "" when nothing holds it: beneath
// the root as written, and as far as it exists as the host follows it.
std::string CheckBeneath(Drive& d, const fs::path& out) {
  const std::string path = out.string();
  FUZZ_CHECK(Under(out.lexically_normal().string(), d.root));
  const std::string& dir = d.RealDir(out.parent_path().string());
  FUZZ_CHECK(dir == d.real_root || Under(dir, d.real_root));
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (!S_ISLNK(st.st_mode)) return dir + "/" + out.filename().string();
  const std::string real = Real(path);
  if (!real.empty()) FUZZ_CHECK(Under(real, d.real_root) || real == d.real_root);
  return real;
}

// What a file inside the drive holds now: written by this input or as made.
const std::string* Content(const Drive& d, const Undo& undo, const std::string& rel) {
  static const std::string written(kWritten);
  if (undo.created.count(rel) || undo.overwritten.count(rel)) return &written;
  const auto it = d.files.find(rel);
  return it == d.files.end() ? nullptr : &it->second.first;
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// One field of a DOS wildcard match: "?" takes any character or none,
// "*" the rest of the field.
bool Field(std::string_view pattern, std::string_view name) {
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;
    if (pattern[i] == '?') continue;
    if (i >= name.size() || Upper(pattern[i]) != Upper(name[i])) return false;
  }
  return i >= name.size();
}

bool Matches(std::string_view pattern, std::string_view name, bool wildcard) {
  if (!wildcard) {
    return pattern.size() == name.size() &&
           std::equal(pattern.begin(), pattern.end(), name.begin(),
                      [](char a, char b) { return Upper(a) == Upper(b); });
  }
  if (name[0] == '.') return false;
  const auto pd = pattern.rfind('.'), nd = name.rfind('.');
  const std::string_view pb = pattern.substr(0, pd), nb = name.substr(0, nd);
  const std::string_view pe = pd == std::string_view::npos ? "" : pattern.substr(pd + 1);
  const std::string_view ne = nd == std::string_view::npos ? "" : name.substr(nd + 1);
  return Field(pb, nb) && Field(pe, ne);
}

void DoResolve(Drive& d, DosFiles& dos, const std::string& name, bool must_exist) {
  fs::path out;
  const uint16_t code = dos.Resolve(name, out, must_exist);
  FUZZ_CHECK(Known(code, false) && code != doserr::kNoMemory);
  if (code != 0) return;
  const std::string real = CheckBeneath(d, out);
  if (must_exist) FUZZ_CHECK(!real.empty());
}

void DoOpen(Drive& d, DosFiles& dos, const std::string& name, const Undo& undo) {
  uint16_t h = 0xBEEF;
  const uint16_t code = dos.Open(name, h);
  FUZZ_CHECK(Known(code, false));
  if (code != 0) {
    FUZZ_CHECK(h == 0xBEEF);
    return;
  }
  FUZZ_CHECK(h >= 5 && h < 5 + DosFiles::kMaxHandles);
  uint32_t size = 0, done = 0;
  char buf[256];
  FUZZ_CHECK(dos.Size(h, size) == 0);
  FUZZ_CHECK(dos.Read(h, buf, sizeof buf, done) == 0);
  FUZZ_CHECK(dos.Close(h) == 0);
  const std::string got(buf, done);
  FUZZ_CHECK(got.find(kSentinel) == std::string::npos);
  // What was opened is the regular file Resolve names.
  fs::path out;
  FUZZ_CHECK(dos.Resolve(name, out, true) == 0);
  const std::string real = CheckBeneath(d, out);
  FUZZ_CHECK(!real.empty());
  const std::string* content = Content(d, undo, d.Rel(real));
  FUZZ_CHECK(content != nullptr && *content == got && content->size() == size);
}

enum class Make { kCreate, kReplace, kAbandon };

void DoCreate(Drive& d, DosFiles& dos, const std::string& name, Make how, Undo& undo) {
  fs::path was;
  const bool existed = dos.Resolve(name, was, true) == 0;
  const std::string was_real = existed ? CheckBeneath(d, was) : std::string();
  const std::string was_rel = was_real.empty() ? std::string() : d.Rel(was_real);
  const std::string* old = existed ? Content(d, undo, was_rel) : nullptr;
  // A replacement works beside the file: its directory is looked at after.
  if (how != Make::kCreate) {
    fs::path target = was;
    if (existed || dos.Resolve(name, target, false) == 0) {
      CheckBeneath(d, target);
      const std::string& dir = d.RealDir(target.parent_path().string());
      undo.dirs.insert(dir == d.real_root ? std::string() : d.Rel(dir));
    }
  }

  uint16_t h = 0xBEEF;
  const uint16_t code = how == Make::kCreate ? dos.Create(name, h) : dos.CreateReplacing(name, h);
  FUZZ_CHECK(Known(code, false));
  bool written = false;
  if (code == 0) {
    FUZZ_CHECK(h >= 5 && h < 5 + DosFiles::kMaxHandles);
    FUZZ_CHECK(dos.Write(h, kWritten.data(), static_cast<uint32_t>(kWritten.size())) == 0);
    if (how == Make::kAbandon) {
      dos.Abandon(h);
    } else {
      FUZZ_CHECK(dos.Close(h) == 0);
      written = true;
    }
  } else {
    FUZZ_CHECK(h == 0xBEEF);
  }
  // DOS's read-only attribute holds for root too.
  const auto fixture = d.files.find(was_rel);
  if (old != nullptr && fixture != d.files.end() && (fixture->second.second & S_IWUSR) == 0)
    FUZZ_CHECK(code == doserr::kAccessDenied);

  fs::path now;
  const uint16_t again = dos.Resolve(name, now, true);
  if (written) {
    FUZZ_CHECK(again == 0);
    const std::string real = CheckBeneath(d, now);
    FUZZ_CHECK(!real.empty() && Head(real, 256) == kWritten);
    const std::string rel = d.Rel(real);
    (d.files.count(rel) ? undo.overwritten : undo.created).insert(rel);
    return;
  }
  // Nothing written: the name is what it was.
  FUZZ_CHECK((again == 0) == existed);
  if (how == Make::kAbandon && old != nullptr) FUZZ_CHECK(Head(was_real, 256) == *old);
}

void DoFindFirst(Drive& d, DosFiles& dos, const std::string& name) {
  const uint16_t code = dos.FindFirst(name);
  FUZZ_CHECK(Known(code, true));
  if (code != 0) return;
  // A match is a regular file beneath the root in the directory the name
  // leads to, not one outside reached through a link.
  const auto sep = name.find_last_of("\\/");
  const std::size_t drive = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  const std::size_t cut = sep == std::string::npos ? drive : sep + 1;
  fs::path probe;
  FUZZ_CHECK(dos.Resolve(name.substr(0, cut) + "X", probe, false) == 0);
  CheckBeneath(d, probe);
  const std::string& dir = d.RealDir(probe.parent_path().string());
  std::string last = name.substr(cut);
  if (!last.empty() && last.back() == '.') last.pop_back();
  const bool wildcard = last.find_first_of("*?") != std::string::npos;
  bool found = false;
  for (const std::string& entry : Listing(dir)) {
    if (!Matches(last, entry, wildcard)) continue;
    const std::string real = Real(dir + "/" + entry);
    struct stat st;
    if (!real.empty() && Under(real, d.real_root) && ::stat(real.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode))
      found = true;
  }
  FUZZ_CHECK(found);
}

// Puts the drive back as it was and checks that nothing else changed.
void Restore(Drive& d, const Undo& undo) {
  // A save through a link inside the drive puts a file in the link's place.
  for (const std::string& rel : undo.created) {
    const std::string path = d.real_root + "/" + rel;
    FUZZ_CHECK(::unlink(path.c_str()) == 0);
    if (d.links.count(rel)) FUZZ_CHECK(::symlink(d.links.at(rel).c_str(), path.c_str()) == 0);
  }
  for (const std::string& rel : undo.overwritten) {
    const auto& [content, mode] = d.files.at(rel);
    Write(d.real_root + "/" + rel, content, mode);
  }
  // A failed or abandoned replacement leaves nothing beside the file.
  for (const std::string& rel : undo.dirs)
    FUZZ_CHECK(Listing(rel.empty() ? d.real_root : d.real_root + "/" + rel) == d.dirs.at(rel));
  FUZZ_CHECK(d.Untouched());
}

// Now and then, the whole drive and everything beside it, and the
// process's descriptors.
void Audit(Drive& d) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  Drive& d = TheDrive();
  DosFiles& dos = (data[0] & 1) ? *d.no_links : *d.beneath;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  Undo undo;
  std::size_t start = 0;
  for (int op = 0; op < kMaxOps && start < input.size(); ++op) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const std::string name(line.substr(1));
    static constexpr char kLetters[] = "REOCWAF";
    const char* letter = std::strchr(kLetters, line[0]);
    const char kind = letter != nullptr && line[0] != '\0'
                          ? line[0]
                          : kLetters[static_cast<uint8_t>(line[0]) % (sizeof kLetters - 1)];
    switch (kind) {
      case 'R': DoResolve(d, dos, name, false); break;
      case 'E': DoResolve(d, dos, name, true); break;
      case 'O': DoOpen(d, dos, name, undo); break;
      case 'C': DoCreate(d, dos, name, Make::kCreate, undo); break;
      case 'W': DoCreate(d, dos, name, Make::kReplace, undo); break;
      case 'A': DoCreate(d, dos, name, Make::kAbandon, undo); break;
      default: DoFindFirst(d, dos, name); break;
    }
  }
  Restore(d, undo);
  static unsigned runs = 0;
  if (++runs % 4096 == 0) Audit(d);
  return 0;
}
