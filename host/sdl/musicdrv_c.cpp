// The music driver for other programs: one player per process, opened
// before the program's own code runs, with the sound card as its clock.
#include <cstdlib>
#include <exception>

#include "machine_clock.h"
#include "music_driver.h"
#include "musicdrv.h"

namespace {

struct Player {
  platform::Machine machine{platform::TimeMode::Realtime};
  musicdrv::Driver driver{machine};
  sdl_host::MachineClock clock{machine};

  Player() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    clock.Start("musicdrv");
    musicdrv::OpenMusic(driver);
  }
};

Player* g_player = nullptr;
std::terminate_handler g_previous_terminate = nullptr;

void CloseAtExit() {
  if (!g_player) return;
  musicdrv::HaltMusic(g_player->driver);
  musicdrv::CloseMusic(g_player->driver);
  g_player->clock.Stop();
}

[[noreturn]] void CloseOnFailure() {
  CloseAtExit();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

// Runs when the program is loaded, before main.
struct Opener {
  Opener() {
    g_player = new Player;
    std::atexit(&CloseAtExit);
    g_previous_terminate = std::set_terminate(&CloseOnFailure);
  }
} g_opener;

musicdrv::Driver& D() {
  return g_player->driver;
}

// The operations touch what the timer routine reads; the interrupt flag
// keeps the two apart.
struct Off : platform::InterruptsOff {
  Off() : platform::InterruptsOff(g_player->machine) {}
};

}  // namespace

extern "C" {

void Sound(uint16_t hz) {
  musicdrv::Sound(D(), hz);
}
void Nosound(void) {
  musicdrv::Nosound(D());
}
void OpenMusic(void) {
  musicdrv::OpenMusic(D());
}
void CloseMusic(void) {
  musicdrv::CloseMusic(D());
}
void SetMusic(const void* image) {
  musicdrv::SetMusic(D(), static_cast<const uint8_t*>(image));
}
int16_t SizeMusic(void) {
  Off off;
  return musicdrv::SizeMusic(D());
}
void RunMusic(int16_t from, int16_t to) {
  Off off;
  musicdrv::RunMusic(D(), from, to);
}
uint16_t WhereMusic(void) {
  Off off;
  return musicdrv::WhereMusic(D());
}
void HaltMusic(void) {
  musicdrv::HaltMusic(D());
}
uint32_t TimeCounter(void) {
  return musicdrv::TimeCounter(D());
}

}  // extern "C"
