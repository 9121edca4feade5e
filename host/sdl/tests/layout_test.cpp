#include <gtest/gtest.h>

#include "sdl_host.h"

namespace sdl_host {
namespace {

TEST(FitFourByThree, LetterboxesAndPillarboxes) {
  struct Case {
    int w, h;
    Rect want;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},     // the default window
      {1280, 720, {160, 0, 960, 720}},  // wide: bars left and right
      {800, 800, {0, 100, 800, 600}},   // tall: bars above and below
      {1921, 1080, {240, 0, 1440, 1080}}, {641, 481, {0, 0, 641, 480}}, {0, 720, {}}, {-5, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(FitFourByThree(c.w, c.h), c.want);
  }
}

TEST(PictureFromWindow, MapsIntoThePictureAndClamps) {
  const Rect pillarbox{160, 0, 960, 720};
  struct Case {
    int x, y;
    Point want;
  };
  const Case cases[] = {
      {160, 0, {0, 0}},                                  // top left of the picture
      {1119, 719, {639, 349}},                           // bottom right
      {640, 360, {320, 175}},                            // centre
      {161, 2, {0, 0}},                                  // still inside the first pixel
      {162, 3, {1, 1}},        {100, 300, {0, 145}},     // left bar: clamped to the edge
      {159, -1, {0, 0}},       {1200, 900, {639, 349}},  // beyond the right and bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(PictureFromWindow(pillarbox, c.x, c.y), c.want);
  }
  EXPECT_EQ(PictureFromWindow(Rect{}, 10, 10), (Point{0, 0}));
}

TEST(WindowFromPicture, MapsBackToTheSamePixel) {
  for (const Rect& area : {Rect{160, 0, 960, 720}, Rect{0, 0, 640, 480}, Rect{3, 7, 1917, 1438}}) {
    for (int x = 0; x < 640; ++x)
      for (int y = 0; y < 350; y += 7) {
        const Point w = WindowFromPicture(area, x, y);
        ASSERT_EQ(PictureFromWindow(area, w.x, w.y), (Point{x, y}))
            << area.x << "," << area.y << " " << area.w << "x" << area.h << " at " << x << "," << y;
      }
  }
}

class IdlePolicyTest : public testing::Test {
 protected:
  using Clock = IdlePolicy::Clock;
  IdlePolicyTest() { policy_.Returned(now_); }
  // Polls `count` times, `gap` after the last return; whether the last waits.
  bool PollsApart(int count, Clock::duration gap, platform::PollKind kind,
                  bool interrupts_on = true) {
    bool wait = false;
    for (int i = 0; i < count; ++i) {
      now_ += gap;
      wait = policy_.ShouldWait(kind, interrupts_on, now_);
      policy_.Returned(now_);
    }
    return wait;
  }
  IdlePolicy policy_;
  Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
};

TEST_F(IdlePolicyTest, WaitingForAKeyWaitsAtOnce) {
  EXPECT_TRUE(PollsApart(1, std::chrono::seconds(1), platform::PollKind::KeyWait));
}

TEST_F(IdlePolicyTest, ASpinningLoopWaitsAfterARun) {
  const auto spin = std::chrono::microseconds(2);
  EXPECT_FALSE(PollsApart(IdlePolicy::kSpinRun - 1, spin, platform::PollKind::KeyTest));
  EXPECT_TRUE(PollsApart(1, spin, platform::PollKind::KeyTest));
  // And goes on waiting while it keeps spinning.
  EXPECT_TRUE(PollsApart(100, spin, platform::PollKind::Busy));
}

TEST_F(IdlePolicyTest, ALoopThatWorksBetweenPollsIsNotSlowedDown) {
  EXPECT_FALSE(PollsApart(1000, std::chrono::microseconds(300), platform::PollKind::KeyTest));
  // Work after an idle spell ends the waiting at once.
  PollsApart(200, std::chrono::microseconds(1), platform::PollKind::Busy);
  EXPECT_FALSE(PollsApart(1, std::chrono::microseconds(300), platform::PollKind::Busy));
}

TEST_F(IdlePolicyTest, InputEndsTheIdleRun) {
  PollsApart(200, std::chrono::microseconds(1), platform::PollKind::Busy);
  policy_.Input();
  EXPECT_FALSE(PollsApart(1, std::chrono::microseconds(1), platform::PollKind::Busy));
  EXPECT_TRUE(
      PollsApart(IdlePolicy::kSpinRun, std::chrono::microseconds(1), platform::PollKind::Busy));
}

TEST_F(IdlePolicyTest, NeverWaitsWithInterruptsOff) {
  EXPECT_FALSE(PollsApart(1, std::chrono::seconds(1), platform::PollKind::KeyWait, false));
  EXPECT_FALSE(PollsApart(500, std::chrono::microseconds(1), platform::PollKind::Busy, false));
}

TEST(WakeAt, TheNearestOfFrameDueSoundAndTheLongestWait) {
  using Clock = IdlePolicy::Clock;
  using std::chrono::milliseconds;
  const Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
  const auto frame = milliseconds(16);
  struct Case {
    std::optional<Clock::duration> due;  // from now
    bool sounding;
    Clock::duration want;
  };
  const Case cases[] = {
      {std::nullopt, false, kLongestWait},        // nothing due: only what no event says
      {std::nullopt, true, frame},                // a melody playing: once a frame
      {milliseconds(5), false, milliseconds(5)},  // a picture waits for its frame
      {milliseconds(40), true, frame},
      {-milliseconds(3), false, {}},  // overdue: at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.due ? c.due->count() : -1) << " " << c.sounding);
    const auto due = c.due ? std::optional(now + *c.due) : std::nullopt;
    EXPECT_EQ(WakeAt(now, due, c.sounding, frame) - now, c.want);
  }
}

}  // namespace
}  // namespace sdl_host
