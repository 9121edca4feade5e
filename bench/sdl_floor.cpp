// The least a window can cost, to measure the editor against: a window
// and renderer opened as the editor opens them, one frame presented, then
// nothing but a wait for events. With --audio N it also keeps a sound
// device busy with silence in buffers of N frames.
//   sdl_floor [--audio FRAMES]
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Silence(void*, Uint8* stream, int len) {
  std::memset(stream, 0, static_cast<std::size_t>(len));
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 0;
  if (argc == 3 && std::strcmp(argv[1], "--audio") == 0) frames = std::atoi(argv[2]);
  if (SDL_Init(SDL_INIT_VIDEO | (frames > 0 ? SDL_INIT_AUDIO : 0)) != 0) {
    std::fprintf(stderr, "sdl_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        960, 720, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "sdl_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  SDL_AudioDeviceID device = 0;
  if (frames > 0) {
    SDL_AudioSpec want = {};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(frames);
    want.callback = &Silence;
    SDL_AudioSpec have;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) {
      std::fprintf(stderr, "sdl_floor: %s\n", SDL_GetError());
      return 1;
    }
    SDL_PauseAudioDevice(device, 0);
  }
  SDL_Event e;
  while (SDL_WaitEvent(&e) && e.type != SDL_QUIT) {
  }
  if (device) SDL_CloseAudioDevice(device);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
