#include <SDL.h>

#include <cstdio>

#include "sdl_host.h"

namespace sdl_host {

WindowPresenter::~WindowPresenter() {
  if (bounce_) SDL_FreeSurface(bounce_);
}

// The window's own pixels, with the picture painted straight into them
// when they are 32-bit, else through a 32-bit surface blitted across.
bool WindowPresenter::TakeSurface() {
  surface_ = SDL_GetWindowSurface(window_);
  if (!surface_) {
    if (!complained_)
      std::fprintf(stderr, "sonatrix: cannot draw in the window: %s\n", SDL_GetError());
    complained_ = true;
    return false;
  }
  if (bounce_) SDL_FreeSurface(bounce_);
  bounce_ = nullptr;
  SDL_Surface* target = surface_;
  if (surface_->format->BytesPerPixel != 4) {
    bounce_ =
        SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32, SDL_PIXELFORMAT_XRGB8888);
    if (!bounce_) return false;
    target = bounce_;
  }
  picture_.SetFormat(
      [](uint32_t rgb, void* format) {
        return SDL_MapRGB(static_cast<SDL_PixelFormat*>(format), static_cast<Uint8>(rgb >> 16),
                          static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
      },
      target->format);
  return true;
}

bool WindowPresenter::Present(const platform::VideoMemory& video) {
  if (!surface_ && !TakeSurface()) return false;
  SDL_Surface* target = bounce_ ? bounce_ : surface_;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  const Pixels pixels{static_cast<uint32_t*>(target->pixels), target->w, target->h,
                      target->pitch / 4};
  const auto bands = picture_.Show(video, pixels);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (bands.empty()) return false;
  rects_.clear();
  for (const RowBand& b : bands) rects_.push_back({0, b.first, target->w, b.end - b.first});
  if (bounce_)
    for (SDL_Rect& r : rects_) {
      SDL_Rect to = r;
      SDL_BlitSurface(bounce_, &r, surface_, &to);
    }
  // A failure is a size change SDL saw before we did: a new surface next time.
  if (SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size())) != 0)
    surface_ = nullptr;
  return true;
}

}  // namespace sdl_host
