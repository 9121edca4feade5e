// Machine time for the realtime hosts: the sound card's callback when there
// is one, else a thread that follows the monotonic clock silently.
#pragma once

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"

namespace sdl_host {

inline constexpr int kSampleRate = 48000;
// Sound card buffers tried in turn: the smallest the device takes, so that
// a key is heard within a buffer or two.
inline constexpr std::array<int, 3> kBufferChoices = {64, 128, 256};
// What a buffer asked for (--audio-frames) or given may be.
inline constexpr int kFewestFrames = 16;
inline constexpr int kMostFrames = 8192;
// The silent clock's step while the program runs: timer interrupts and
// counter reads come at most this late.
inline constexpr auto kTimerStep = std::chrono::milliseconds(1);

// Libraries below SDL print their own complaints while SDL tries one
// driver after another; SDL's error says what finally went wrong.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// Drives machine time: the sound card's callback when there is one, else a
// thread that follows the monotonic clock and throws the sound away.
class MachineClock {
 public:
  using Clock = std::chrono::steady_clock;
  using Machine = platform::Machine;
  explicit MachineClock(Machine& machine) : machine_(machine) {}
  ~MachineClock() { Stop(); }

  // `program` names the one who speaks when there is no sound device;
  // `frames` is the sound card's buffer (0: the smallest it takes).
  void Start(const char* program = "sonatrix", int frames = 0) {
    samples_.reserve(kMostFrames);
    std::string why;
    if (!OpenAudio(frames, why)) {
      std::fprintf(stderr, "%s: no sound device (%s); running silently\n", program, why.c_str());
      machine_.set_sound_heard(false);
      t0_ = Clock::now();
      clock0_ = machine_.device_clock();
      timer_ = std::thread([this] { TimerLoop(); });
    }
    started_.store(true, std::memory_order_release);
  }

  // Start on a thread of its own, so that a slow device never holds up the
  // caller; machine time stands still until it is done.
  void StartBeside(const char* program, int frames, void (*done)()) {
    starter_ = std::thread([this, program, frames, done] {
      Start(program, frames);
      if (done) done();
    });
  }
  bool started() const { return started_.load(std::memory_order_acquire); }

  // While the host waits on the program's behalf the program cannot look at
  // the time, so the silent clock may rest until CatchUp or Unpark.
  void Park() {
    if (!started() || !timer_.joinable()) return;
    std::lock_guard<std::mutex> g(wait_lock_);
    parked_ = true;
  }

  void Unpark() {
    if (!started() || !timer_.joinable()) return;
    {
      std::lock_guard<std::mutex> g(wait_lock_);
      parked_ = false;
    }
    wake_cv_.notify_one();
  }

  // Sees every buffer as it leaves for the sound card (measurements only).
  using Listener = void (*)(void* context, const int16_t* samples, std::size_t count);
  void set_listener(Listener listener, void* context) {
    listener_context_ = context;
    listener_ = listener;
  }
  bool has_sound_card() const { return device_ != 0; }
  // The device's buffer in frames as SDL reports it (0 without a device):
  // a sound waits at most this long for its turn.
  int buffer_frames() const { return frames_; }

  // Brings the silent clock up to now, on the caller's thread.
  void CatchUp() {
    if (started() && timer_.joinable()) Advance(Clock::now());
  }

  void Stop() {
    if (starter_.joinable()) starter_.join();
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);
      device_ = 0;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (timer_.joinable()) {
      {
        std::lock_guard<std::mutex> g(wait_lock_);
        stop_ = true;
      }
      wake_cv_.notify_one();
      timer_.join();
    }
  }

 private:
  bool OpenAudio(int frames, std::string& why) {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = SDL_GetError();
      return false;
    }
    const std::array<int, 1> asked = {frames};
    const std::span<const int> sizes =
        frames > 0 ? std::span<const int>(asked) : std::span<const int>(kBufferChoices);
    for (const int size : sizes) {
      SDL_AudioSpec want = {};
      want.freq = kSampleRate;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = static_cast<Uint16>(size);
      want.callback = &MachineClock::AudioCallback;
      want.userdata = this;
      SDL_AudioSpec have;
      // SDL converts the format, so the callback sees ours; the buffer is
      // the device's own, so its size is the latency we really get.
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
      if (device_ != 0 && have.samples > kMostFrames) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        SDL_SetError("a buffer of %d frames is too large", have.samples);
      }
      if (device_ != 0) {
        frames_ = have.samples;
        SDL_PauseAudioDevice(device_, 0);
        return true;
      }
    }
    why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }

  static void AudioCallback(void* self, Uint8* stream, int len) {
    auto& c = *static_cast<MachineClock*>(self);
    const std::size_t frames = static_cast<std::size_t>(len) / sizeof(int16_t);
    c.samples_.clear();
    c.machine_.RenderSamples(frames, c.samples_);
    const std::size_t got = std::min(frames, c.samples_.size());
    SDL_memcpy(stream, c.samples_.data(), got * sizeof(int16_t));
    SDL_memset(stream + got * sizeof(int16_t), 0, (frames - got) * sizeof(int16_t));
    if (c.listener_) c.listener_(c.listener_context_, c.samples_.data(), got);
  }

  // The silent clock: no one hears the speaker, so it makes no samples.
  void Advance(Clock::time_point now) {
    const double elapsed = std::chrono::duration<double>(now - t0_).count();
    machine_.Cli();
    machine_.AdvanceTo(clock0_ + static_cast<uint64_t>(elapsed * platform::kPitHz));
    machine_.Sti();
  }

  void TimerLoop() {
    auto wake = t0_;
    std::unique_lock<std::mutex> lock(wait_lock_);
    while (!stop_) {
      wake += kTimerStep;
      // Parked, the handlers' work waits for the catch-up before the program
      // runs again: nothing else can see it.
      if (parked_) {
        wake_cv_.wait(lock, [&] { return stop_ || !parked_; });
        wake = Clock::now();
      }
      wake_cv_.wait_until(lock, wake, [&] { return stop_ || parked_; });
      const auto now = Clock::now();
      wake = std::max(wake, now - kTimerStep);  // no burst after a long sleep
      lock.unlock();
      Advance(now);
      lock.lock();
    }
  }

  Machine& machine_;
  Listener listener_ = nullptr;
  void* listener_context_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  int frames_ = 0;
  std::vector<int16_t> samples_;  // under the machine's interrupt lock
  Clock::time_point t0_;
  uint64_t clock0_ = 0;
  std::thread timer_;
  std::thread starter_;
  std::atomic<bool> started_{false};
  std::mutex wait_lock_;
  std::condition_variable wake_cv_;
  bool stop_ = false;
  bool parked_ = false;
};

}  // namespace sdl_host
