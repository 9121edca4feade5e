#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sdl_host.h"

namespace sdl_host {
namespace {

using platform::VideoMemory;

// A window surface in memory whose pixels are plain 0xRRGGBB.
struct Surface {
  int w, h;
  std::vector<uint32_t> pixels;
  Surface(int width, int height)
      : w(width), h(height), pixels(std::size_t(width) * height, 0xDEADBEEF) {}
  Pixels view() { return {pixels.data(), w, h, w}; }
};

uint32_t Rgb(uint32_t rgb, void*) {
  return rgb;
}

WindowPicture NewPicture() {
  WindowPicture p;
  p.SetFormat(&Rgb, nullptr);
  return p;
}

// The shown page as the host's RGB, where the scaled window must agree.
void ExpectShows(const VideoMemory& video, const Surface& s) {
  std::vector<uint8_t> rgb(std::size_t{VideoMemory::kWidth} * VideoMemory::kHeight * 3);
  platform::RenderShownPage(video, rgb.data());
  const Rect a = FitFourByThree(s.w, s.h);
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      uint32_t want = 0;
      if (x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h) {
        const auto px = static_cast<int>(std::floor((x - a.x + 0.5) * VideoMemory::kWidth / a.w));
        const auto py = static_cast<int>(std::floor((y - a.y + 0.5) * VideoMemory::kHeight / a.h));
        const uint8_t* c = &rgb[3 * (std::size_t{VideoMemory::kWidth} * py + px)];
        want = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
      }
      ASSERT_EQ(s.pixels[std::size_t(s.w) * y + x], want) << "at " << x << "," << y;
    }
}

void Scribble(VideoMemory& video, std::mt19937& random, int writes) {
  for (int i = 0; i < writes; ++i)
    video.planes[random() % 4][random() % 65536] = static_cast<uint8_t>(random());
}

// Frame after frame of partial changes, page flips and a mode change: what
// the window shows is always the whole shown page, as a fresh paint gives.
TEST(WindowPicture, ChangedRowsKeepTheWholePictureRight) {
  for (const auto& [w, h] : {std::pair{960, 720}, {1280, 720}, {320, 240}, {1000, 1200}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    std::mt19937 random(7);
    auto video = std::make_unique<VideoMemory>();
    video->bios_mode = 0x10;
    Scribble(*video, random, 200000);
    WindowPicture picture = NewPicture();
    Surface s(w, h);
    picture.Show(*video, s.view());
    ExpectShows(*video, s);
    for (int frame = 0; frame < 6; ++frame) {
      Scribble(*video, random, 1 + frame * 40);
      if (frame == 2) video->start_address = VideoMemory::kPage1;
      if (frame == 4) video->bios_mode = 0x0F;
      picture.Show(*video, s.view());
      ExpectShows(*video, s);
    }
  }
}

TEST(WindowPicture, PaintsOnlyTheRowsThatChanged) {
  auto video = std::make_unique<VideoMemory>();
  video->bios_mode = 0x10;
  WindowPicture picture = NewPicture();
  Surface s(960, 720);
  ASSERT_EQ(picture.Show(*video, s.view()).size(), 1u);
  EXPECT_TRUE(picture.Show(*video, s.view()).empty()) << "nothing changed";

  // Picture row 100 covers window rows 206 and 207 of 720.
  video->planes[2][100 * VideoMemory::kBytesPerRow + 5] = 0x18;
  const auto bands = picture.Show(*video, s.view());
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0], (RowBand{206, 208}));
  ExpectShows(*video, s);
  // Written again with the same bytes: nothing to present.
  video->planes[2][100 * VideoMemory::kBytesPerRow + 5] = 0x18;
  EXPECT_TRUE(picture.Show(*video, s.view()).empty());

  // Text mode is the program leaving: the last picture stays, and comes
  // back whole when the window's contents are lost.
  const auto before = s.pixels;
  video->bios_mode = 0x03;
  video->planes[2].fill(0xFF);
  EXPECT_TRUE(picture.Show(*video, s.view()).empty());
  std::fill(s.pixels.begin(), s.pixels.end(), 0);
  picture.RepaintAll();
  EXPECT_EQ(picture.Show(*video, s.view()).size(), 1u);
  EXPECT_EQ(s.pixels, before);
}

}  // namespace
}  // namespace sdl_host
