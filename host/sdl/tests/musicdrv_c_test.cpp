/*
 * Drives the music driver through its C interface, against the real clock: one melody plays to its
 * end, and another image is refused.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "musicdrv.h"

namespace {

// Builds a 35-byte header, with the note count at 32 and the tempo at 34, then two bytes per note,
// so four pitches make 43 bytes.
std::vector<uint8_t> Melody(uint8_t tempo, std::initializer_list<uint8_t> pitches) {
  std::vector<uint8_t> image(35, 0);
  image[0] = 29;
  std::memcpy(&image[1], "Made by Sonatrix. Version 3.0", 29);
  image[32] = static_cast<uint8_t>(pitches.size());
  image[34] = tempo;
  for (uint8_t p : pitches) {
    image.push_back(0);  // 1/32, non-legato, pure
    image.push_back(p);
  }
  return image;
}

TEST(CInterface, PlaysInTheBackgroundUntilTheMelodyEnds) {
  const auto image = Melody(253, {32, 35, 0, 40});
  OpenMusic();
  SetMusic(image.data());
  ASSERT_EQ(SizeMusic(), 4);
  const uint32_t t0 = TimeCounter();
  RunMusic(1, 4);
  // The deadline keeps a melody that never ends from hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (WhereMusic() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(WhereMusic(), 0) << "the melody ends by itself";
  EXPECT_GE(TimeCounter() - t0, 4u * 9) << "four notes of nine ticks each went by";
}

TEST(CInterface, RefusesWhatIsNotAMelody) {
  auto image = Melody(19, {32});
  SetMusic(image.data());
  EXPECT_EQ(SizeMusic(), 0);
  RunMusic(1, 1);
  EXPECT_EQ(WhereMusic(), 0);
}

}  // namespace
