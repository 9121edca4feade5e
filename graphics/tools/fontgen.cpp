// Turns two of console-data's 8x8 PSF1 fonts into the byte tables of the
// adapter's ROM font and the driver's own Cyrillic shapes, as C++ source.
//   fontgen ALT-8X8.PSF.GZ CP865-8X8.PSF.GZ OUT.CPP
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kGlyphs = 256;
constexpr int kHeight = 8;
using Font = std::array<uint8_t, kGlyphs * kHeight>;

bool ReadPsf(const char* path, Font& font) {
  gzFile f = gzopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "fontgen: cannot open %s\n", path);
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  int n;
  while ((n = gzread(f, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool read_ok = n == 0;
  gzclose(f);
  // PSF1: magic 36h 04h, mode, character height; 256 glyphs unless mode bit 0.
  if (!read_ok || bytes.size() < 4 + font.size() || bytes[0] != 0x36 || bytes[1] != 0x04 ||
      bytes[3] != kHeight) {
    std::fprintf(stderr, "fontgen: %s is not an 8x8 PSF1 font\n", path);
    return false;
  }
  std::copy(bytes.begin() + 4, bytes.begin() + 4 + static_cast<long>(font.size()), font.begin());
  return true;
}

void Table(std::string& out, const char* name, const std::vector<uint8_t>& bytes) {
  out += "const std::array<uint8_t, " + std::to_string(bytes.size()) + "> " + name + " = {\n";
  for (std::size_t i = 0; i < bytes.size(); i += kHeight) {
    out += "   ";
    for (int r = 0; r < kHeight; ++r) {
      char hex[8];
      std::snprintf(hex, sizeof hex, " 0x%02X,", bytes[i + r]);
      out += hex;
    }
    out += "\n";
  }
  out += "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fontgen ALT-8X8.PSF.GZ CP865-8X8.PSF.GZ OUT.CPP\n");
    return 2;
  }
  Font alt{}, western{};
  if (!ReadPsf(argv[1], alt) || !ReadPsf(argv[2], western)) return 1;

  // The adapter is a Western one: its ROM has the IBM shapes of alt-8x8
  // where the two code pages agree and the CP437-style letters and symbols
  // of cp865 at 80h-AFh and E0h-FFh, where CP866 keeps its Cyrillic.
  std::vector<uint8_t> rom(alt.begin(), alt.end());
  auto western_range = [&](int from, int to) {
    for (int c = from; c <= to; ++c)
      for (int r = 0; r < kHeight; ++r) rom[c * kHeight + r] = western[c * kHeight + r];
  };
  western_range(0x80, 0xAF);
  western_range(0xE0, 0xFF);

  // The driver's own table: CP866 80h-AFh, then E0h-EFh.
  std::vector<uint8_t> cyrillic;
  for (int c = 0x80; c <= 0xAF; ++c)
    cyrillic.insert(cyrillic.end(), alt.begin() + c * kHeight, alt.begin() + (c + 1) * kHeight);
  for (int c = 0xE0; c <= 0xEF; ++c)
    cyrillic.insert(cyrillic.end(), alt.begin() + c * kHeight, alt.begin() + (c + 1) * kHeight);

  std::string out =
      "// Generated at build time from console-data's alt-8x8 and cp865-8x8 fonts.\n"
      "#include \"font_data.h\"\n\nnamespace graphics::font_data {\n\n";
  Table(out, "kRomShapes", rom);
  Table(out, "kCyrillicShapes", cyrillic);
  out += "}  // namespace graphics::font_data\n";

  std::FILE* f = std::fopen(argv[3], "w");
  if (!f) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", argv[3]);
    return 1;
  }
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
