// Machine time for the realtime hosts: the sound card's callback when there
// is one, else a thread that follows the monotonic clock silently.
#pragma once

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"

namespace sdl_host {

inline constexpr int kSampleRate = 48000;
inline constexpr int kBufferFrames = 256;
// The silent clock's step while the program runs: timer interrupts and
// counter reads come at most this late.
inline constexpr auto kTimerStep = std::chrono::milliseconds(1);
inline constexpr auto kLongestSleep = std::chrono::milliseconds(100);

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

  // `program` names the one who speaks when there is no sound device.
  void Start(const char* program = "sonatrix") {
    samples_.reserve(kBufferFrames * 4);
    std::string why;
    if (OpenAudio(why)) return;
    std::fprintf(stderr, "%s: no sound device (%s); running silently\n", program, why.c_str());
    t0_ = Clock::now();
    clock0_ = machine_.device_clock();
    timer_ = std::thread([this] { TimerLoop(); });
  }

  // While the host waits on the program's behalf the program cannot look at
  // the time, so the silent clock may rest until CatchUp or Unpark.
  void Park() {
    if (!timer_.joinable()) return;
    std::lock_guard<std::mutex> g(wait_lock_);
    parked_ = true;
  }

  void Unpark() {
    if (!timer_.joinable()) return;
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

  // Brings the silent clock up to now, on the caller's thread.
  void CatchUp() {
    if (timer_.joinable()) Advance(Clock::now());
  }

  void Stop() {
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
  bool OpenAudio(std::string& why) {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = SDL_GetError();
      return false;
    }
    SDL_AudioSpec want = {};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferFrames;
    want.callback = &MachineClock::AudioCallback;
    want.userdata = this;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts, and the callback sees our format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      why = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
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

  void Advance(Clock::time_point now) {
    const double elapsed = std::chrono::duration<double>(now - t0_).count();
    machine_.Cli();
    machine_.AdvanceTo(clock0_ + static_cast<uint64_t>(elapsed * platform::kPitHz));
    // Finish the samples as time goes, so a long silence never piles up.
    machine_.speaker().RenderTo(static_cast<double>(machine_.device_clock()));
    samples_.clear();
    machine_.speaker().TakeSamples(samples_);
    machine_.Sti();
  }

  void TimerLoop() {
    auto wake = t0_;
    std::unique_lock<std::mutex> lock(wait_lock_);
    while (!stop_) {
      wake += kTimerStep;
      // Parked, the handlers' work waits for the catch-up before the program
      // runs again; the sound they make is thrown away anyway.
      if (parked_) wake = std::max(wake, Clock::now() + kLongestSleep);
      const bool was_parked = parked_;
      wake_cv_.wait_until(lock, wake, [&] { return stop_ || parked_ != was_parked; });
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
  std::vector<int16_t> samples_;  // under the machine's interrupt lock
  Clock::time_point t0_;
  uint64_t clock0_ = 0;
  std::thread timer_;
  std::mutex wait_lock_;
  std::condition_variable wake_cv_;
  bool stop_ = false;
  bool parked_ = false;
};

}  // namespace sdl_host
