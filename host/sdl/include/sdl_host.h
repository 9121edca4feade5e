// The real program's host: a window, the sound card as the machine's clock,
// and the keyboard and mouse. The parts below that need no display are
// declared here so they can be tested on their own.
#pragma once

#include <SDL_rect.h>
#include <SDL_scancode.h>
#include <SDL_surface.h>
#include <SDL_video.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

// ---------------------------------------------------------------- window picture

// A window surface's pixels: 32 bits each, in the surface's own format.
struct Pixels {
  uint32_t* data = nullptr;
  int w = 0, h = 0;
  int pitch = 0;  // in pixels
};

// Window rows [first, end) that were painted and must be presented.
struct RowBand {
  int first = 0, end = 0;
  bool operator==(const RowBand&) const = default;
};

// Puts the shown page on a window surface, scaled to the largest 4:3 area,
// painting only the rows whose video memory changed since the last time.
// Text mode keeps the last picture: the program is leaving or not started.
class WindowPicture {
 public:
  // `pixel` maps 0xRRGGBB to the surface's format. The next Show paints all.
  void SetFormat(uint32_t (*pixel)(uint32_t rgb, void* context), void* context);
  // The surface's contents were lost (exposed, or a new surface).
  void RepaintAll() { repaint_all_ = true; }
  // Paints what changed into `out`, all of it when its size changed: the
  // bands painted, none if nothing did.
  std::span<const RowBand> Show(const platform::VideoMemory& video, Pixels out);

 private:
  void Resize(int w, int h);
  static constexpr int kW = platform::VideoMemory::kWidth;
  static constexpr int kH = platform::VideoMemory::kHeight;
  static constexpr int kRow = platform::VideoMemory::kBytesPerRow;
  void ConvertRow(const platform::VideoMemory& video, int y);
  void PaintRow(int y, Pixels out);

  std::array<uint32_t, 16> colour_{}, mono_{};  // palette entries in the surface's format
  uint32_t black_ = 0;
  std::vector<uint32_t> picture_ = std::vector<uint32_t>(std::size_t{kW} * kH);
  // The shown page as it was last converted, row by row.
  std::vector<uint8_t> shadow_ = std::vector<uint8_t>(std::size_t{4} * kRow * kH);
  bool shadow_valid_ = false;
  uint8_t shown_mode_ = 0;
  std::vector<bool> changed_ = std::vector<bool>(kH);
  Rect area_;
  int surface_w_ = 0, surface_h_ = 0;
  std::vector<int> column_from_;                   // picture column of each area column
  std::array<int, kH> rows_first_{}, rows_end_{};  // the window rows of each picture row
  bool repaint_all_ = true;
  std::vector<RowBand> bands_;
};

// The picture on a window's own surface (no renderer): each frame paints
// and presents only the rows that changed, and nothing when none did.
class WindowPresenter {
 public:
  explicit WindowPresenter(SDL_Window* window) : window_(window) {}
  ~WindowPresenter();
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;
  // True when something was presented.
  bool Present(const platform::VideoMemory& video);
  // The window's contents are gone (exposed, a lost device).
  void RepaintAll() { picture_.RepaintAll(); }
  // A new size makes SDL a new surface.
  void Resized() { surface_ = nullptr; }

 private:
  bool TakeSurface();
  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // SDL's own
  SDL_Surface* bounce_ = nullptr;   // ours, when the window's is not 32-bit
  WindowPicture picture_;
  std::vector<SDL_Rect> rects_;
  bool complained_ = false;  // said once that the window cannot be drawn in
};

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

  // Whether the host may wait for its next event at this poll.
  bool ShouldWait(platform::PollKind kind, bool interrupts_on, Clock::time_point now);
  // Host input arrived: the program has work again.
  void Input() { run_ = 0; }
  // The poll point returns to the program at `now`.
  void Returned(Clock::time_point now) { last_return_ = now; }

 private:
  Clock::time_point last_return_{};
  int run_ = 0;
};

// A wait with nothing due still ends this soon: what no event announces
// (a quit signal) is seen within it.
inline constexpr auto kLongestWait = std::chrono::milliseconds(250);

// When a host wait must end: at the frame when the picture waits to be
// shown or the speaker sounds (the program may be following the music),
// else after kLongestWait.
IdlePolicy::Clock::time_point WakeAt(IdlePolicy::Clock::time_point now,
                                     std::optional<IdlePolicy::Clock::time_point> picture_due,
                                     bool sounding, IdlePolicy::Clock::duration frame);

}  // namespace sdl_host
