// The real program's host: a window, the sound card as the machine's clock,
// and the keyboard and mouse. The parts below that need no display are
// declared here so they can be tested on their own.
#pragma once

#include <SDL_scancode.h>

#include <chrono>
#include <optional>
#include <span>

#include "platform.h"

namespace sdl_host {

// Reads the command line, opens the window and the sound, runs the editor,
// returns its exit code (2 for a bad command line).
int Main(int argc, char** argv);

// ---------------------------------------------------------------- keyboard

struct KeyMapping {
  SDL_Scancode scancode;
  platform::KeyCode key;
};

// Every host key that is a key of the PC keyboard.
std::span<const KeyMapping> KeyTable();
// The PC key at the host key's position, if the PC keyboard has one.
std::optional<platform::KeyCode> PcKeyFor(SDL_Scancode scancode);
// Closing the window: the program's quit key, F10, alone. A window manager
// that closes on Alt+F4 leaves Alt down, and Alt+F10 deletes the block.
void QueueQuitKey(platform::Machine& machine);

// ---------------------------------------------------------------- picture

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The largest 4:3 area centred in a w x h surface.
Rect FitFourByThree(int w, int h);

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// The picture pixel under window position (x, y), clamped to the picture.
Point PictureFromWindow(const Rect& area, int x, int y);
// A window position inside picture pixel (x, y): maps back to
// the same pixel whenever the picture is shown at least at its own size.
Point WindowFromPicture(const Rect& area, int x, int y);

// ---------------------------------------------------------------- idling

// Decides at each poll point whether the editor is idle, so that the host
// waits for its next event instead of spinning a core.
class IdlePolicy {
 public:
  using Clock = std::chrono::steady_clock;
  // Polls closer together than this are a loop with nothing to do.
  static constexpr auto kSpinGap = std::chrono::microseconds(100);
  // Empty spinning polls in a row before the host starts waiting.
  static constexpr int kSpinRun = 64;
  static constexpr int kKeyWaitMs = 5;
  static constexpr int kBusyWaitMs = 5;

  // How long to wait for a host event at this poll, in ms (0: don't).
  int WaitAt(platform::PollKind kind, bool interrupts_on, Clock::time_point now);
  // Host input arrived: the program has work again.
  void Input() { run_ = 0; }
  // The poll point returns to the program at `now`.
  void Returned(Clock::time_point now) { last_return_ = now; }

 private:
  Clock::time_point last_return_{};
  int run_ = 0;
};

}  // namespace sdl_host
