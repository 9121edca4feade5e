// A file as the fuzz targets see it: the input's bytes, then as many zero
// bytes as the input says, which cost nothing however many they are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fuzz {

struct FileBytes {
  const uint8_t* data = nullptr;
  std::size_t stored = 0;  // bytes of data
  uint64_t size = 0;       // stored plus the zeros

  // The file's size as DOS's Size reports it, at most 4 GiB - 1.
  uint32_t DosSize() const {
    return static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
  }
  // Bytes [at, at + n) of the file into out; the caller keeps them inside it.
  void Read(uint64_t at, std::size_t n, uint8_t* out) const {
    const std::size_t stored_part =
        at < stored ? static_cast<std::size_t>(std::min<uint64_t>(n, stored - at)) : 0;
    if (stored_part > 0) std::memcpy(out, data + at, stored_part);
    std::memset(out + stored_part, 0, n - stored_part);
  }
  // Whether `bytes` are the file's bytes [at, at + n).
  bool Holds(const uint8_t* bytes, uint64_t at, std::size_t n) const {
    const std::size_t stored_part =
        at < stored ? static_cast<std::size_t>(std::min<uint64_t>(n, stored - at)) : 0;
    if (stored_part > 0 && std::memcmp(bytes, data + at, stored_part) != 0) return false;
    static constexpr uint8_t kZeros[4096] = {};
    for (std::size_t i = stored_part; i < n; i += sizeof kZeros) {
      if (std::memcmp(bytes + i, kZeros, std::min(n - i, sizeof kZeros)) != 0) return false;
    }
    return true;
  }
};

// Four bytes, low first.
inline uint32_t Word32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace fuzz
