#include "rom.h"

#include <array>
#include <cstring>

#include "font_data.h"
#include "graphics.h"

namespace graphics {

namespace {

std::array<uint8_t, 65536> BuildRom() {
  std::array<uint8_t, 65536> rom{};
  // Code and tables of an option ROM stand for themselves here: bytes that
  // are never zero, so the only runs of zeros are the ones put in below.
  uint32_t x = 0x2F6E2B1Du;
  for (auto& b : rom) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>((x >> 24) | 0x01);
  }
  // Option ROM header: signature, size in 512-byte blocks, entry jump.
  rom[0] = 0x55;
  rom[1] = 0xAA;
  rom[2] = 0x40;
  rom[3] = 0xE9;
  constexpr char kName[] = "VIRTUAL EGA ADAPTER";
  std::memcpy(&rom[0x1E], kName, sizeof kName - 1);

  std::memset(&rom[rom::kDecoy], 0, 8);
  std::memset(&rom[rom::kNearMiss], 0, 8);
  std::memset(&rom[rom::kNearMiss + 0x20 * 8], 0, 8);

  std::memcpy(&rom[rom::kFontOffset], font_data::kRomShapes.data(), font_data::kRomShapes.size());
  return rom;
}

}  // namespace

const std::array<uint8_t, 65536>& AdapterRom() {
  static const std::array<uint8_t, 65536> rom = BuildRom();
  return rom;
}

}  // namespace graphics
