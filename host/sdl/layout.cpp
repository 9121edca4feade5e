#include <algorithm>

#include "sdl_host.h"

namespace sdl_host {

Rect FitFourByThree(int w, int h) {
  if (w <= 0 || h <= 0) return {};
  int fw = w, fh = h;
  if (int64_t{w} * 3 > int64_t{h} * 4) {
    fw = static_cast<int>(int64_t{h} * 4 / 3);
  } else {
    fh = static_cast<int>(int64_t{w} * 3 / 4);
  }
  return {(w - fw) / 2, (h - fh) / 2, fw, fh};
}

Point PictureFromWindow(const Rect& area, int x, int y) {
  constexpr int kW = platform::VideoMemory::kWidth;
  constexpr int kH = platform::VideoMemory::kHeight;
  if (area.w <= 0 || area.h <= 0) return {};
  // Floor, not truncation, so that positions left of or above the picture
  // clamp to its edge rather than rounding into it.
  const auto scale = [](int offset, int size, int pixels) {
    const int64_t scaled = int64_t{offset} * pixels;
    const int64_t q = scaled >= 0 ? scaled / size : -((-scaled + size - 1) / size);
    return static_cast<int>(std::clamp<int64_t>(q, 0, pixels - 1));
  };
  return {scale(x - area.x, area.w, kW), scale(y - area.y, area.h, kH)};
}

Point WindowFromPicture(const Rect& area, int x, int y) {
  constexpr int kW = platform::VideoMemory::kWidth;
  constexpr int kH = platform::VideoMemory::kHeight;
  // The first window pixel whose position maps into the picture pixel.
  const auto scale = [](int pixel, int size, int pixels) {
    return static_cast<int>((int64_t{pixel} * size + pixels - 1) / pixels);
  };
  return {area.x + scale(x, area.w, kW), area.y + scale(y, area.h, kH)};
}

bool IdlePolicy::ShouldWait(platform::PollKind kind, bool interrupts_on, Clock::time_point now) {
  // Waiting with interrupts off would hold up the machine's clock.
  if (!interrupts_on) return false;
  if (kind == platform::PollKind::KeyWait) return true;
  if (now - last_return_ < kSpinGap) {
    if (run_ < kSpinRun) ++run_;
  } else {
    run_ = 0;
  }
  return run_ >= kSpinRun;
}

IdlePolicy::Clock::time_point WakeAt(IdlePolicy::Clock::time_point now,
                                     std::optional<IdlePolicy::Clock::time_point> picture_due,
                                     bool sounding, IdlePolicy::Clock::duration frame) {
  auto at = now + (sounding ? frame : IdlePolicy::Clock::duration(kLongestWait));
  if (picture_due) at = std::min(at, std::max(now, *picture_due));
  return at;
}

}  // namespace sdl_host
