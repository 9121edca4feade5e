// DOS file services (INT 21h handles) over a host directory.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

namespace platform {

namespace dosfs {
// How names are kept beneath the root. kBeneath lets a link work while it
// stays inside the drive (openat2); where the kernel has no openat2, and
// with kNoLinks, no link is followed at all.
enum class Resolver { kBeneath, kNoLinks };
}  // namespace dosfs

// DOS file services over a host directory that stands for the root of C:.
// No name leads out of it, by ".." or by a link, and only regular files are
// opened: a device or FIFO behind a name is refused.
class DosFiles {
 public:
  explicit DosFiles(std::filesystem::path root,
                    dosfs::Resolver resolver = dosfs::Resolver::kBeneath);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;
  const std::filesystem::path& root() const { return root_; }

  // Each returns 0 or a DOS error code.
  uint16_t Create(const std::string& dos_name, uint16_t& handle);
  uint16_t Open(const std::string& dos_name, uint16_t& handle);  // read only
  // A create that never destroys the file it replaces: the bytes go to a new
  // unnamed file beside it, which Close flushes to disk and puts in its
  // place. A write that failed, Abandon, or the program's death leaves the
  // old file as it was and nothing beside it.
  uint16_t CreateReplacing(const std::string& dos_name, uint16_t& handle);
  void Abandon(uint16_t handle);
  uint16_t Read(uint16_t handle, void* buffer, uint32_t count, uint32_t& done);
  uint16_t Write(uint16_t handle, const void* buffer, uint32_t count);
  uint16_t Close(uint16_t handle);
  uint16_t Size(uint16_t handle, uint32_t& size);
  // Find-first with the archive attribute: 0 when a file matches, else
  // 18 (none), 3 (no such directory) and so on.
  uint16_t FindFirst(const std::string& dos_name);

  // The host path a DOS name stands for, or an error code.
  uint16_t Resolve(const std::string& dos_name, std::filesystem::path& out, bool must_exist) const;

  static constexpr int kMaxHandles = 15;  // FILES=20 less the five standard handles

 private:
  struct Replacement {
    bool active = false;
    bool failed = false;
    int dir_fd = -1;   // the directory the file goes into
    std::string name;  // its name there
    std::string temp;  // the hidden name the bytes have now, if any
  };
  uint16_t Commit(int slot, int fd);
  void MarkFailed(uint16_t handle);
  // Closes the slot's file; a replacement still under way is given up.
  void Drop(int slot);

  std::filesystem::path root_;
  int root_fd_ = -1;
  dosfs::Resolver resolver_;
  std::array<int, kMaxHandles> fds_;
  std::array<Replacement, kMaxHandles> replacing_;
  std::mt19937 rng_{std::random_device{}()};
};

}  // namespace platform
