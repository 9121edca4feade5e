/*
 * Turns the four bit planes of video memory into window pixels, scaled to a 4:3 area, and reports
 * which window rows changed. Show compares each picture row with a shadow copy of the planes,
 * converts the rows that differ into picture_, then paints them through the maps Resize made.
 * SetFormat must come first, as it supplies the pixel values.
 */
#include <algorithm>
#include <cstring>

#include "sdl_host.h"

namespace sdl_host {

namespace {

using platform::VideoMemory;

bool Graphics(uint8_t mode) {
  return mode == 0x10 || mode == 0x0F;
}

}  // namespace

void WindowPicture::SetFormat(uint32_t (*pixel)(uint32_t rgb, void* context), void* context) {
  for (int i = 0; i < 16; ++i) {
    colour_[i] = pixel(platform::ShownRgb(0x10, i), context);
    mono_[i] = pixel(platform::ShownRgb(0x0F, i), context);
  }
  black_ = pixel(0, context);
  // Without a valid shadow the picture is blanked in the new format; otherwise the old pixels stay
  // until the next graphics-mode Show converts every row.
  if (!shadow_valid_) std::fill(picture_.begin(), picture_.end(), black_);
  shadow_valid_ = false;
  repaint_all_ = true;
}

void WindowPicture::Resize(int w, int h) {
  surface_w_ = w;
  surface_h_ = h;
  area_ = FitFourByThree(w, h);
  // Each window pixel shows the picture pixel under its centre.
  column_from_.resize(static_cast<std::size_t>(area_.w));
  for (int x = 0; x < area_.w; ++x)
    column_from_[x] = static_cast<int>((int64_t{2} * x + 1) * kW / (int64_t{2} * area_.w));
  // An end of 0 marks a picture row with no window row, as happens when the area is lower than the
  // picture. Ends are exclusive, so a used row has at least 1. With 350 rows in 720, row 0 gets
  // window rows 0 and 1, stored as 0 and 2.
  rows_first_.fill(0);
  rows_end_.fill(0);
  for (int y = 0; y < area_.h; ++y) {
    const auto from = static_cast<int>((int64_t{2} * y + 1) * kH / (int64_t{2} * area_.h));
    if (rows_end_[from] == 0) rows_first_[from] = area_.y + y;
    rows_end_[from] = area_.y + y + 1;
  }
  repaint_all_ = true;
}

// Reads the shadow, so Show must refresh that first. Each 4-bit lane gathers one bit per plane,
// plane 0 lowest: bits set in planes 0 and 2 give colour 5.
void WindowPicture::ConvertRow(const VideoMemory& video, int y) {
  const auto& table = video.bios_mode == 0x0F ? mono_ : colour_;
  const auto& spread = platform::PlaneLanes();
  const uint8_t* shadow = &shadow_[std::size_t{4} * kRow * y];
  uint32_t* out = &picture_[std::size_t{kW} * y];
  for (int xb = 0; xb < kRow; ++xb) {
    const uint32_t lanes = spread[shadow[xb]] | spread[shadow[kRow + xb]] << 1 |
                           spread[shadow[2 * kRow + xb]] << 2 | spread[shadow[3 * kRow + xb]] << 3;
    for (int i = 7; i >= 0; --i) *out++ = table[(lanes >> (4 * i)) & 15];
  }
}

// Scales the first window row, then copies it to the others. The pitch counts pixels, not bytes.
void WindowPicture::PaintRow(int y, Pixels out) {
  const int first = rows_first_[y], end = rows_end_[y];
  if (first >= end) return;
  const uint32_t* from = &picture_[std::size_t{kW} * y];
  uint32_t* row = out.data + std::ptrdiff_t{out.pitch} * first + area_.x;
  for (int x = 0; x < area_.w; ++x) row[x] = from[column_from_[x]];
  for (int r = first + 1; r < end; ++r)
    std::memcpy(out.data + std::ptrdiff_t{out.pitch} * r + area_.x, row,
                sizeof(uint32_t) * static_cast<std::size_t>(area_.w));
}

// The returned span views bands_, so it holds only until the next call.
std::span<const RowBand> WindowPicture::Show(const VideoMemory& video, Pixels out) {
  bands_.clear();
  if (out.w != surface_w_ || out.h != surface_h_) Resize(out.w, out.h);
  if (Graphics(video.bios_mode)) {
    const bool all = !shadow_valid_ || video.bios_mode != shown_mode_;
    for (int y = 0; y < kH; ++y) {
      uint8_t* shadow = &shadow_[std::size_t{4} * kRow * y];
      const auto at = static_cast<uint16_t>(video.start_address + y * kRow);
      bool differs = all;
      for (int p = 0; p < 4; ++p) {
        uint8_t* kept = shadow + p * kRow;
        const auto& plane = video.planes[p];
        if (at + kRow <= static_cast<int>(plane.size())) {
          // Once one plane differs, the later ones are copied without comparing, which leaves the
          // whole shadow row current.
          if (!differs && std::memcmp(kept, &plane[at], kRow) == 0) continue;
          std::memcpy(kept, &plane[at], kRow);
        } else {
          // The page runs past the end of the plane and on from its start.
          for (int b = 0; b < kRow; ++b) kept[b] = plane[static_cast<uint16_t>(at + b)];
        }
        differs = true;
      }
      if (differs) {
        ConvertRow(video, y);
        changed_[y] = true;
      }
    }
    shadow_valid_ = true;
    shown_mode_ = video.bios_mode;
  }
  if (repaint_all_) {
    repaint_all_ = false;
    for (int r = 0; r < out.h; ++r)
      std::fill_n(out.data + std::ptrdiff_t{out.pitch} * r, out.w, black_);
    for (int y = 0; y < kH; ++y) PaintRow(y, out);
    std::fill(changed_.begin(), changed_.end(), false);
    if (out.h > 0) bands_.push_back({0, out.h});
    return bands_;
  }
  for (int y = 0; y < kH; ++y) {
    if (!changed_[y]) continue;
    changed_[y] = false;
    PaintRow(y, out);
    if (rows_first_[y] >= rows_end_[y]) continue;
    // Touching rows merge: 0 to 2 and 2 to 4 become 0 to 4.
    if (!bands_.empty() && bands_.back().end == rows_first_[y])
      bands_.back().end = rows_end_[y];
    else
      bands_.push_back({rows_first_[y], rows_end_[y]});
  }
  return bands_;
}

}  // namespace sdl_host
