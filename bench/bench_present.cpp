// What a frame costs on the window's own renderer (run it under the display
// to be measured): a typical edit (one note changed on the staff), the
// whole picture new, and the floor, SDL presenting an unchanged window.
//   bench_present [FRAMES]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "graphics.h"
#include "program.h"
#include "score.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Editor {
  platform::Machine m;
  Program p{m};
  Editor() {
    p.image = std::make_unique<model::MelodyImage>();
    graphics::GrSetMode(p.graphics, 1);
    p.colours = model::kColourDisplay;
    for (int i = 1; i <= 300; ++i) {
      p.image->Attribute(i) = static_cast<uint8_t>(i % 9);
      p.image->Pitch(i) = static_cast<uint8_t>(i % 13 == 0 ? 0 : 1 + (i * 5) % 63);
    }
    p.editor.NoteCount = 300;
    score::ResetScore(p);
    p.editor.Cursor = 20;
    for (int n = p.editor.TopNote; n <= score::LastVisible(p); ++n) score::ShowNote(p, n);
  }
  // A semitone up and down again on the cursor note, as Ctrl+Up does.
  void Edit(int i) {
    auto& pitch = p.image->Pitch(p.editor.Cursor);
    pitch = static_cast<uint8_t>(i % 2 ? pitch + 1 : pitch - 1);
    score::ShowNote(p, p.editor.Cursor);
  }
};

// The window as the editor had it: the whole picture to RGB, uploaded and
// drawn scaled every frame.
struct WholePicture {
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  std::vector<uint8_t> rgb;
  explicit WholePicture(SDL_Window* w) {
    renderer = SDL_CreateRenderer(w, -1, 0);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                platform::VideoMemory::kWidth, platform::VideoMemory::kHeight);
    rgb.resize(std::size_t{platform::VideoMemory::kWidth} * platform::VideoMemory::kHeight * 3);
  }
  void Frame(const platform::VideoMemory& video) {
    platform::RenderShownPage(video, rgb.data());
    SDL_UpdateTexture(texture, nullptr, rgb.data(), platform::VideoMemory::kWidth * 3);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }
};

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
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bench_present: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bench_present", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 960, 720, SDL_WINDOW_RESIZABLE);
  if (!window) {
    std::fprintf(stderr, "bench_present: %s\n", SDL_GetError());
    return 1;
  }
  Editor ed;
  double edit = 0, whole = 0, floor = 0;
  {
    WholePicture screen(window);
    const auto nothing = [](int) {};
    edit = MedianMs(frames, [&](int i) { ed.Edit(i); }, [&](int) { screen.Frame(ed.m.video()); });
    whole = MedianMs(frames, nothing, [&](int) { screen.Frame(ed.m.video()); });
    floor = MedianMs(frames, nothing, [&](int) {
      SDL_RenderClear(screen.renderer);
      SDL_RenderPresent(screen.renderer);
    });
    SDL_DestroyRenderer(screen.renderer);
  }
  std::printf("present: typical edit %.3f ms, whole picture %.3f ms, floor %.3f ms\n", edit, whole,
              floor);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
