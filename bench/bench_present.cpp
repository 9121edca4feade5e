// What a frame costs the editor's window (run it under the display to be
// measured): a typical edit (one note changed on the staff), the whole
// picture new, and the floor, SDL presenting a single row of the window.
//   bench_present [FRAMES]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "busy_score.h"
#include "sdl_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// A semitone up and down again on the cursor note, as Ctrl+Up does.
void Edit(BusyScore& ed, int i) {
  auto& pitch = ed.p.image->Pitch(ed.p.editor.Cursor);
  pitch = static_cast<uint8_t>(i % 2 ? pitch + 1 : pitch - 1);
  score::ShowNote(ed.p, ed.p.editor.Cursor);
}

// The median of the frames' times; `before` runs untimed ahead of each.
template <class B, class F>
double MedianMs(int frames, B&& before, F&& frame) {
  std::vector<double> ms;
  for (int i = 0; i < frames; ++i) {
    before(i);
    const auto t0 = Clock::now();
    frame(i);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(5, std::atoi(argv[1])) : 200;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bench_present: %s\n", SDL_GetError());
    return 1;
  }
  // As the editor has it on X11.
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = SDL_CreateWindow("bench_present", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 960, 720, SDL_WINDOW_RESIZABLE);
  if (!window) {
    std::fprintf(stderr, "bench_present: %s\n", SDL_GetError());
    return 1;
  }
  BusyScore ed;
  ed.p.editor.Cursor = 20;
  for (int n = ed.p.editor.TopNote; n <= score::LastVisible(ed.p); ++n) score::ShowNote(ed.p, n);
  double edit = 0, whole = 0, floor = 0;
  {
    sdl_host::WindowPresenter presenter(window);
    presenter.Present(ed.m.video());
    const auto nothing = [](int) {};
    edit = MedianMs(
        frames, [&](int i) { Edit(ed, i); }, [&](int) { presenter.Present(ed.m.video()); });
    whole = MedianMs(
        frames, [&](int) { presenter.RepaintAll(); },
        [&](int) { presenter.Present(ed.m.video()); });
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    const SDL_Rect row{0, 0, surface->w, 1};
    floor = MedianMs(frames, nothing, [&](int) { SDL_UpdateWindowSurfaceRects(window, &row, 1); });
  }
  std::printf("present: typical edit %.3f ms, whole picture %.3f ms, floor %.3f ms\n", edit, whole,
              floor);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
