#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launch.h"
#include "machine_clock.h"
#include "sdl_host.h"
#include "shell.h"
#include "sonatrix_version.h"
#include "spool_printer.h"

namespace sdl_host {

namespace {

using Clock = std::chrono::steady_clock;
using platform::Machine;
using platform::VideoMemory;

constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 720;
// Host events are fetched at most this often while the program is busy, so
// that a loop full of poll points does not spend its time in the X server.
constexpr auto kPumpInterval = std::chrono::microseconds(500);
constexpr const char* kTitle = "Sonatrix";
constexpr const char* kTitleKeysFree = "Sonatrix (the desktop has the keys; F12 takes them back)";

// The program draws its first frame this soon or the sound starts anyway.
constexpr auto kSoundAtLatest = std::chrono::milliseconds(500);
// Pushed from the sound card's own thread once it is open (or found missing).
constexpr Uint32 kSoundStartedEvent = SDL_USEREVENT;

constexpr const char* kUsage =
    "usage: sonatrix [--dir DIR] [--audio-frames N] [FILE.MUS]\n"
    "       sonatrix --help | --version\n";

constexpr const char* kHelp =
    "The Sonatrix melody editor for the PC speaker, in a window.\n"
    "\n"
    "  FILE.MUS     starts with this melody loaded; its directory is drive C:\n"
    "  --dir DIR    drive C: is DIR (default: FILE's directory, else the current\n"
    "               directory); FILE must then lie beneath DIR\n"
    "  --audio-frames N  the sound card's buffer in frames of 1/48000 s (16 to\n"
    "               8192; default: the smallest of 64, 128, 256 the device takes)\n"
    "  --help       shows this and exits\n"
    "  --version    shows the version and exits\n"
    "\n"
    "Names typed in the editor's dialogs are looked up on drive C:, and nothing\n"
    "outside it can be reached. A melody file dropped on the window is loaded as\n"
    "F3 would load it. While the window has the focus it takes the whole\n"
    "keyboard, so that Alt+F4 and the other Alt+F keys reach the editor; F12 gives\n"
    "the desktop its keys back and takes them again. F11 is full screen, F1 help,\n"
    "F10 quits. See sonatrix(1).\n";

struct CommandLine {
  std::string dir;
  std::string file;
  int audio_frames = 0;
};

// 0: go on; otherwise the exit code + 1 (--help, --version, a fault).
int ParseCommandLine(int argc, char** argv, CommandLine& cl) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options_end || a.empty() || a[0] != '-') {
      if (!cl.file.empty()) {
        std::fprintf(stderr, "sonatrix: one melody file only (%s)\n%s", a.c_str(), kUsage);
        return 3;
      }
      cl.file = a;
    } else if (a == "--") {
      options_end = true;
    } else if (a == "--help" || a == "-h") {
      std::printf("%s\n%s", kUsage, kHelp);
      return 1;
    } else if (a == "--version") {
      std::printf("sonatrix %s\n", SONATRIX_VERSION);
      return 1;
    } else if (a == "--dir" && i + 1 < argc) {
      cl.dir = argv[++i];
    } else if (a == "--audio-frames" && i + 1 < argc) {
      const std::string n = argv[++i];
      char* end = nullptr;
      const long frames = std::strtol(n.c_str(), &end, 10);
      if (n.empty() || *end != '\0' || frames < kFewestFrames || frames > kMostFrames) {
        std::fprintf(stderr, "sonatrix: --audio-frames takes a number from %d to %d, not %s\n%s",
                     kFewestFrames, kMostFrames, n.c_str(), kUsage);
        return 3;
      }
      cl.audio_frames = static_cast<int>(frames);
    } else {
      const char* what = a == "--dir"            ? "no directory after"
                         : a == "--audio-frames" ? "no number after"
                                                 : "unknown option";
      std::fprintf(stderr, "sonatrix: %s %s\n%s", what, a.c_str(), kUsage);
      return 3;
    }
  }
  return 0;
}

std::atomic<int> g_signals{0};
std::atomic<int> g_last_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnQuitSignal(int sig) {
  g_last_signal.store(sig);
  g_signals.fetch_add(1);
}

// SDL falls back to drivers that show nothing when there is no display;
// they count only when asked for by name.
bool OpenVideo(std::string& error) {
  {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = SDL_GetError();
      return false;
    }
  }
  const std::string driver = SDL_GetCurrentVideoDriver();
  // X11 takes the changed rows of the window's pixels straight from shared
  // memory; SDL would otherwise draw the whole window through OpenGL each
  // frame. Other drivers have no such pixels of their own, so SDL decides.
  if (driver == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const bool headless = driver == "offscreen" || driver == "dummy" || driver == "evdev";
  if (!headless || std::getenv("SDL_VIDEODRIVER")) return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!x11 && !wayland) {
    error = "no display (DISPLAY is not set)";
  } else {
    error = std::string("cannot connect to display ") + (wayland ? wayland : x11);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return false;
}

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// ---------------------------------------------------------------- window

class Screen {
 public:
  ~Screen() {
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
  }

  bool Open(std::string& error) {
    QuietStderr quiet;
    if (!Create()) {
      error = SDL_GetError();
      return false;
    }
    return true;
  }

  bool Create() {
    window_ =
        SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kDefaultWidth,
                         kDefaultHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return false;
    SDL_SetWindowMinimumSize(window_, 320, 240);
    // Alt+F4 and the other Alt+F keys are the editor's: while the window has
    // the focus the desktop gets none of them, until F12.
    SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
    UpdateGeometry();
    presenter_ = std::make_unique<WindowPresenter>(window_);
    return true;
  }

  void UpdateGeometry() {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    area_ = FitFourByThree(w, h);
    SDL_DisplayMode mode;
    const int hz = SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0;
    frame_ = std::chrono::microseconds(1000000 / (hz > 0 ? hz : 60));
    if (presenter_) presenter_->Resized();
  }

  // Closes the window at once; what is left to tidy up happens unseen.
  void Close() {
    if (window_) SDL_HideWindow(window_);
  }

  // The keyboard to the desktop and back.
  bool KeyboardGrabbed() const { return SDL_GetWindowKeyboardGrab(window_) == SDL_TRUE; }
  void SetKeyboardGrab(bool on) {
    SDL_SetWindowKeyboardGrab(window_, on ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowTitle(window_, on ? kTitle : kTitleKeysFree);
  }

  SDL_Window* window() const { return window_; }

  // The window's contents are gone (exposed, a lost surface).
  void RepaintAll() { presenter_->RepaintAll(); }
  bool Present(const VideoMemory& video) { return presenter_->Present(video); }

  void WarpPointer(int x, int y) { SDL_WarpMouseInWindow(window_, x, y); }

  void ToggleFullScreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  // The picture's place in window coordinates, where mouse events are.
  const Rect& area() const { return area_; }
  Clock::duration frame() const { return frame_; }

 private:
  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowPresenter> presenter_;
  Rect area_;
  Clock::duration frame_ = std::chrono::microseconds(16667);
};

// ---------------------------------------------------------------- host

class SdlHost : public platform::Host {
 public:
  SdlHost(Screen& screen, MachineClock& clock, int audio_frames)
      : screen_(screen), clock_(clock), audio_frames_(audio_frames), opened_(Clock::now()) {}

  void OnPoll(Machine& machine, platform::PollKind kind) override {
    const auto now = Clock::now();
    const bool interrupts_on = machine.InterruptsEnabled();
    const bool wait = idle_.ShouldWait(kind, interrupts_on, now);
    if (!wait) {
      Unpark();
      // A wait fetches events itself; otherwise fetch them now and then.
      if (kind == platform::PollKind::KeyWait || now - last_pump_ >= kPumpInterval) {
        if (Drain(machine)) idle_.Input();
        last_pump_ = now;
      }
    }
    CheckSignals(machine, interrupts_on);
    if (interrupts_on) Present(machine, now);
    StartSound(now);

    if (wait) {
      const auto until = WakeAt(
          now, Dirty(machine) ? std::optional(last_present_ + screen_.frame()) : std::nullopt,
          Sounding(machine), screen_.frame());
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
      if (!parked_) {
        clock_.Park();
        parked_ = true;
      }
      SDL_Event e;
      const bool got = SDL_WaitEventTimeout(&e, static_cast<int>(std::max<int64_t>(ms, 1)));
      clock_.CatchUp();
      if (got) {
        Unpark();
        Handle(machine, e);
        Drain(machine);
        idle_.Input();
      }
      last_pump_ = Clock::now();
      CheckSignals(machine, interrupts_on);
      Present(machine, last_pump_);
    }
    idle_.Returned(Clock::now());
  }

  // The program put the pointer somewhere (held still, or centred for
  // cursor movements): the window's pointer goes there too. What moved
  // before the warp is taken first, from the old place.
  void WarpPointer(Machine& machine, int x, int y) override {
    Drain(machine);
    const Point to = WindowFromPicture(screen_.area(), x, y);
    screen_.WarpPointer(to.x, to.y);
    // Its own motion event then maps to exactly this and is dropped.
    const Point at = PictureFromWindow(screen_.area(), to.x, to.y);
    machine.MouseHostWarped(at.x, at.y);
  }

 private:
  bool Drain(Machine& machine) {
    bool any = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      Handle(machine, e);
      any = true;
    }
    return any;
  }

  // Held PC keys and buttons are let go when the window loses the keyboard,
  // so that no shift key stays down in the program.
  void ReleaseAll(Machine& machine) {
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
      if (!held_[s]) continue;
      held_[s] = false;
      if (auto key = PcKeyFor(static_cast<SDL_Scancode>(s))) platform::ReleaseKey(machine, *key);
    }
    // A mouse note must not sound on while another window has the mouse.
    if (buttons_ != 0) {
      buttons_ = 0;
      machine.MouseHostButtons(0);
    }
  }

  // The sound card opens once the first frame is on the window (or soon
  // after the start if none comes), on a thread of its own, so that a slow
  // device never keeps the picture waiting. Machine time starts with it.
  void StartSound(Clock::time_point now) {
    if (sound_asked_ || (!presented_ && now - opened_ < kSoundAtLatest)) return;
    sound_asked_ = true;
    clock_.StartBeside("sonatrix", audio_frames_, [] {
      SDL_Event e = {};
      e.type = kSoundStartedEvent;
      SDL_PushEvent(&e);
    });
  }

  // The speaker is on: the program may be following what it plays.
  static bool Sounding(Machine& machine) {
    platform::InterruptsOff off(machine);
    return platform::SpeakerDrive(machine.port_b(), true) != 0;
  }

  // The program is about to run: machine time must keep up again.
  void Unpark() {
    if (!parked_) return;
    parked_ = false;
    clock_.Unpark();
  }

  void Handle(Machine& machine, const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT: RequestQuit(machine); break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: Key(machine, e.key); break;
      case SDL_MOUSEMOTION: MoveMouse(machine, e.motion.x, e.motion.y); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        MoveMouse(machine, e.button.x, e.button.y);
        uint8_t bit = 0;
        if (e.button.button == SDL_BUTTON_LEFT) bit = 1;
        if (e.button.button == SDL_BUTTON_RIGHT) bit = 2;
        if (bit == 0) break;
        buttons_ = e.type == SDL_MOUSEBUTTONDOWN ? (buttons_ | bit) : (buttons_ & ~bit);
        machine.MouseHostButtons(buttons_);
        break;
      }
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            screen_.UpdateGeometry();
            redraw_ = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
            screen_.RepaintAll();
            redraw_ = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST: ReleaseAll(machine); break;
          default: break;
        }
        break;
      case SDL_DROPFILE:
        if (e.drop.file) {
          GiveFile(machine, e.drop.file);
          SDL_free(e.drop.file);
        }
        break;
      case SDL_DROPTEXT: SDL_free(e.drop.file); break;
      // Under a texture-backed window surface: its pixels may be gone.
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        screen_.RepaintAll();
        redraw_ = true;
        break;
      default: break;
    }
  }

  void Key(Machine& machine, const SDL_KeyboardEvent& k) {
    const SDL_Scancode s = k.keysym.scancode;
    if (s == SDL_SCANCODE_F11) {
      if (k.type == SDL_KEYDOWN && !k.repeat) screen_.ToggleFullScreen();
      return;
    }
    if (s == SDL_SCANCODE_F12) {
      if (k.type == SDL_KEYDOWN && !k.repeat) screen_.SetKeyboardGrab(!screen_.KeyboardGrabbed());
      return;
    }
    const auto key = PcKeyFor(s);
    if (!key) return;
    if (k.type == SDL_KEYDOWN) {
      // A repeat is another make, as the keyboard's typematic sends.
      platform::PressKey(machine, *key);
      held_[s] = true;
    } else if (held_[s]) {
      platform::ReleaseKey(machine, *key);
      held_[s] = false;
    }
  }

  void MoveMouse(Machine& machine, int x, int y) {
    const Point p = PictureFromWindow(screen_.area(), x, y);
    machine.MouseHostMove(p.x, p.y);
  }

  // A file dropped on the window: the editor loads it as F3 would. One the
  // drive cannot reach is refused, saying why: drive C: stays where it is,
  // so the names of the melody and the block mean what they meant.
  void GiveFile(Machine& machine, const char* path) {
    std::string error;
    if (launch::GiveFile(machine, path, error)) return;
    ReleaseAll(machine);
    std::fprintf(stderr, "sonatrix: %s\n", error.c_str());
    const std::string text = error + ".\n\nA file dropped on the window must lie on drive C: (" +
                             machine.dos().root().string() +
                             ") under a name DOS can say. Starting Sonatrix with the file, "
                             "sonatrix FILE.MUS, makes its directory drive C:.";
    // The box needs the keys the window holds.
    const bool grabbed = screen_.KeyboardGrabbed();
    if (grabbed) screen_.SetKeyboardGrab(false);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Sonatrix cannot load this file", text.c_str(),
                             screen_.window());
    if (grabbed) screen_.SetKeyboardGrab(true);
  }

  // Closing the window is the program's own quit key.
  void RequestQuit(Machine& machine) { QueueQuitKey(machine); }

  // A quit signal is a closed window; a second one ends the program even
  // if it did not leave (a question on screen, say).
  void CheckSignals(Machine& machine, bool interrupts_on) {
    const int n = g_signals.load();
    if (n > signals_seen_) {
      Unpark();
      if (signals_seen_ == 0) RequestQuit(machine);
      signals_seen_ = n;
    }
    if (signals_seen_ > 1 && interrupts_on) machine.EndProgram(128 + g_last_signal.load());
  }

  bool Dirty(Machine& machine) const {
    return redraw_ ||
           machine.video().generation.load(std::memory_order_relaxed) != shown_generation_;
  }

  // At most one frame a display refresh, and only the rows that changed;
  // writes that left the picture as it was present nothing.
  void Present(Machine& machine, Clock::time_point now) {
    if (!Dirty(machine) || now - last_present_ < screen_.frame()) return;
    shown_generation_ = machine.video().generation.load(std::memory_order_relaxed);
    redraw_ = false;
    if (!screen_.Present(machine.video())) return;
    last_present_ = now;
    const uint8_t mode = machine.video().bios_mode;
    if (mode == 0x10 || mode == 0x0F) presented_ = true;
  }

  Screen& screen_;
  MachineClock& clock_;
  int audio_frames_;
  Clock::time_point opened_;
  IdlePolicy idle_;
  Clock::time_point last_pump_{};
  Clock::time_point last_present_{};
  uint64_t shown_generation_ = 0;
  bool redraw_ = true;
  bool presented_ = false;  // the program's first frame is on the window
  bool sound_asked_ = false;
  uint8_t buttons_ = 0;
  std::array<bool, SDL_NUM_SCANCODES> held_{};
  int signals_seen_ = 0;
  bool parked_ = false;  // the clock knows the program is held in a wait
};

// SDL_Quit on every way out of Main.
struct SdlSession {
  ~SdlSession() { SDL_Quit(); }
};

}  // namespace

int Main(int argc, char** argv) {
  CommandLine cl;
  if (const int done = ParseCommandLine(argc, argv, cl)) return done - 1;
  launch::Start start;
  std::string error;
  if (!launch::PlanStart(cl.dir, cl.file, start, error)) {
    std::fprintf(stderr, "sonatrix: %s\n", error.c_str());
    return 2;
  }

  // Our own handlers: SDL's would turn a signal into a quit event we could
  // not tell from a closed window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Should SDL draw the window's pixels through a renderer, unsmoothed.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, "Sonatrix");

  SdlSession session;
  Screen screen;
  if (!OpenVideo(error) || !screen.Open(error)) {
    std::fprintf(stderr, "sonatrix: cannot open a window: %s\n", error.c_str());
    return 1;
  }
  SDL_StopTextInput();

  platform::Machine machine(platform::TimeMode::Realtime);
  launch::Apply(machine, start);
  printer::SpoolPrinter printer(machine.dos().root());
  machine.set_printer(&printer);
  machine.LoadMouseDriver();
  // The editor draws its own pointer.
  SDL_ShowCursor(SDL_DISABLE);
  MachineClock clock(machine);
  SdlHost host(screen, clock, cl.audio_frames);
  InstallSignalHandlers();
  machine.set_host(&host);

  const int code = platform::RunProgram(machine, [&] { shell::EditorMain(machine); });
  screen.Close();

  // A program that ended with interrupts off would leave the sound card's
  // thread waiting for them for ever.
  while (!machine.InterruptsEnabled()) machine.Sti();
  clock.Stop();
  machine.set_host(nullptr);
  return code;
}

}  // namespace sdl_host
