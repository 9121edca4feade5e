// Melody images for the 8086 driver's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "music_driver.h"

namespace stubtest {

enum Trait : uint8_t { kNonLegato, kLegato, kStaccato, kGlissando };
enum Timbre : uint8_t { kPure, kTrembling, kHoarse, kTremolo };
enum Mark : uint8_t { kNoMark = 0, kFaster = 1, kSlowerAlt = 2, kSlower = 3 };

struct Note {
  uint8_t duration;  // code 0..15
  Trait trait;
  Timbre timbre;
  uint8_t pitch;  // 0 = rest
  Mark mark = kNoMark;
};

// Byte 0 holds the signature's length, 1 to 29 its characters and 32 to 33 the note count, low
// byte first; two bytes a note follow the tempo.
inline std::vector<uint8_t> Image(uint8_t tempo, const std::vector<Note>& notes) {
  std::vector<uint8_t> image(35 + 2 * notes.size(), 0);
  image[0] = 29;
  std::memcpy(&image[1], musicdrv::kSignature, 29);
  image[32] = static_cast<uint8_t>(notes.size());
  image[33] = static_cast<uint8_t>(notes.size() >> 8);
  image[34] = tempo;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const Note& n = notes[i];
    // {4, kLegato, kHoarse, 32, kFaster} packs to 94h, 60h. A duration over 15 or a pitch over 63
    // would spill into the bits beside it.
    image[35 + 2 * i] = static_cast<uint8_t>(n.duration | n.trait << 4 | n.timbre << 6);
    image[36 + 2 * i] = static_cast<uint8_t>(n.pitch | n.mark << 6);
  }
  return image;
}

}  // namespace stubtest
