// The virtual PC: the devices and services that DOS, the BIOS and the
// hardware gave the program, wired together. Nothing of the editor lives
// here; the hosts (host/sdl, host/sim) drive it, the program talks only to it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "dos_files.h"
#include "facts.h"
#include "host.h"
#include "mouse_driver.h"
#include "pic.h"
#include "pit.h"
#include "speaker.h"
#include "video.h"

namespace platform {

// An interrupt vector: what a far address in the vector table was. A null
// entry is a zero vector (for 33h: no mouse driver loaded).
struct Vector {
  void (*entry)(void* context) = nullptr;
  void* context = nullptr;
  bool operator==(const Vector&) const = default;
  explicit operator bool() const { return entry != nullptr; }
};

// A timer handler that knows its coming interrupts would only count down
// and end themselves lets the machine take a run of them at once.
struct QuietTicks {
  Vector handler;  // holds only while this is the timer vector
  // Counts down as up to `most` such interrupts would and says how many it
  // took; 0 when the next one does more.
  uint32_t (*take)(void* context, uint32_t most) = nullptr;
  uint8_t eoi = kEoiIrq0;  // what each of them writes to the PIC
};

// Thrown by EndProgram; caught by RunProgram.
struct ProgramEnd {
  int exit_code;
};

class Machine {
 public:
  explicit Machine(TimeMode mode = TimeMode::Stepped);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  TimeMode time_mode() const { return mode_; }
  void set_host(Host* host) { host_ = host; }

  // ---- CPU side: what the program does
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  // The short delay between two accesses to one timer port.
  void IoDelay();

  // Interrupt flag. Cli excludes the timer thread; nested pairs restore.
  void Cli();
  void Sti();
  bool InterruptsEnabled() const;

  Vector GetVector(uint8_t number) const;
  void SetVector(uint8_t number, Vector v);
  // Calls a handler as the INT instruction would: interrupts off inside.
  void CallHandler(Vector v);

  uint8_t* bda() { return bda_.data(); }
  uint16_t BdaWord(uint16_t offset) const;
  void SetBdaWord(uint16_t offset, uint16_t value);

  VideoMemory& video() { return *video_; }
  MouseDriver& mouse() { return mouse_; }
  // DOS file services; the root of C: is the current directory unless set.
  DosFiles& dos() { return *dos_; }
  void set_dos_root(const std::filesystem::path& root);

  // A poll point: the host runs, then waiting input is delivered if
  // interrupts are on.
  void Poll(PollKind kind = PollKind::Busy);
  // Waits for the start of the next vertical retrace (60 per second).
  void WaitRetrace();
  static constexpr uint64_t kClocksPerFrame = kPitHz / 60;

  // ---- the standard printer handle (DOS write to handle 4)
  void set_printer(Printer* printer) { printer_ = printer; }
  // 0 or the DOS extended error code; no printer attached is a write fault.
  uint16_t PrinterWrite(const uint8_t* bytes, std::size_t count);
  void PrinterEndJob();

  // ---- BIOS
  // INT 16h function 0: waits, returns (scan << 8) | char.
  uint16_t BiosReadKey();
  // INT 16h function 1: the waiting key without removing it, or -1.
  int BiosPeekKey();
  // The BIOS keyboard interrupt handler (the default vector 9).
  static void BiosKeyboardHandler(void* machine);
  // The BIOS timer interrupt handler (the default vector 8).
  static void BiosTimerHandler(void* machine);
  // Puts a (char, scan) pair into the BIOS ring as the BIOS handler does;
  // false when the ring is full.
  bool BiosStoreKey(uint8_t ch, uint8_t scan);
  uint8_t last_scan_code() const { return port60_; }

  // ---- DOS memory, paragraphs of 16 bytes
  void* AllocateParagraphs(uint16_t paragraphs);
  void FreeParagraphs(void* block);
  void set_free_paragraphs(uint32_t p) { free_paragraphs_ = p; }
  uint32_t free_paragraphs() const { return free_paragraphs_; }

  // ---- program termination
  // Hooks run once, newest first, on every way out of the program.
  void AddExitHook(std::function<void()> hook);
  void RunExitHooks();
  [[noreturn]] void EndProgram(int exit_code);

  // ---- host side
  // Machine time in PIT clocks: where the devices stand, plus (Realtime)
  // what the program's own port accesses have cost since.
  uint64_t Now() const;
  uint64_t device_clock() const { return clock_; }
  // Stepped: the program's time passes (polls, port accesses).
  void Elapse(uint64_t clocks);
  // Clocks the devices up to `clock`, running timer interrupts on the way.
  // Realtime hosts call it from their own thread.
  void AdvanceTo(uint64_t clock);
  // Realtime: advances so that exactly `frames` more speaker samples exist,
  // and moves them out.
  void RenderSamples(std::size_t frames, std::vector<int16_t>& out);
  Speaker& speaker() { return speaker_; }
  // Set by a timer handler when it goes in, cleared when it leaves.
  void set_quiet_ticks(const QuietTicks& quiet) { quiet_ = quiet; }
  // With no one to hear it (no sound device), the speaker's level changes
  // make no samples and time passes at the cost of the timer alone. Set
  // before machine time starts; turned back on, the samples start at now.
  void set_sound_heard(bool heard);

  // Input from the host (any thread before a poll point is fine: queued).
  void PushScanCode(uint8_t code);
  bool scan_codes_waiting() const;
  // Requests wait in the order they came; the program takes them one by one.
  void PostRequest(HostRequest request);
  std::optional<HostRequest> TakeRequest();
  // Each host event becomes one call of the program's mouse handler, so a
  // click between two polls keeps both its edges. The driver's position is
  // the host's pointer plus what the program's own moves added since.
  void MouseHostMove(int x, int y);
  void MouseHostButtons(uint8_t buttons);
  // The host has put its pointer at (x, y): from there on its positions
  // count as the driver's own again.
  void MouseHostWarped(int x, int y);
  // A host with a pointing device loads the INT 33h driver.
  void LoadMouseDriver();
  // INT 33h function 4. The host hears of it at the next poll point
  // (Host::WarpPointer), so its own pointer can follow.
  void MouseSetPosition(int x, int y);

  // Every port write, with the machine time it happened at.
  using PortTrace = std::function<void(uint64_t clock, uint16_t port, uint8_t value)>;
  void set_port_trace(PortTrace trace) { trace_ = std::move(trace); }

  // Devices, for tests and hosts.
  const Pit8254& pit() const { return pit_; }
  PitChannel pit(int channel) const { return pit_.channel(channel); }
  const Pic8259& pic() const { return pic_; }
  uint8_t port_b() const { return port_b_; }
  bool irq0_in_service() const { return pic_.in_service(0); }

  // The cost of one port access in PIT clocks (about an ISA bus cycle).
  static constexpr uint64_t kIoCostClocks = 1;

 private:
  void DeliverInput();
  void DeliverMouse(const HostInput& e);
  bool TakeMouseWarp(int& x, int& y);
  void RunIrq0();
  void RunHandler(Vector v);
  // The speaker follows port 61h and timer 2's output at the device clock.
  void UpdateSpeaker();
  // Brings the devices to `clock`, no later than the next event: timer 2's
  // edges on the way only move the speaker.
  void StepTo(uint64_t clock);
  // The timer vector's handler may take its quiet interrupts in runs now.
  bool QuietTicksHold() const;

  TimeMode mode_;
  Host* host_ = nullptr;

  // interrupt flag
  std::mutex bus_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;

  // time
  uint64_t clock_ = 0;
  std::atomic<uint64_t> cpu_lead_{0};
  bool advancing_ = false;

  // devices
  std::array<Vector, 256> vectors_{};
  std::array<uint8_t, bda::kSize> bda_{};
  Pit8254 pit_;  // counter 0 raises IRQ0, counter 2 drives the speaker
  Pic8259 pic_;  // line 0 the timer, line 1 the keyboard
  uint8_t port_b_ = 0;
  uint8_t port60_ = 0;
  bool extended_prefix_ = false;  // an E0h scan code came before this one
  std::unique_ptr<VideoMemory> video_;
  std::unique_ptr<DosFiles> dos_;
  MouseDriver mouse_;
  Speaker speaker_;
  int speaker_level_ = 0;
  QuietTicks quiet_;
  bool sound_heard_ = true;

  mutable std::mutex input_lock_;
  std::deque<HostRequest> requests_;
  std::deque<HostInput> input_;
  HostInput host_mouse_;  // the newest state the host reported
  bool warp_pending_ = false;
  int warp_x_ = 0, warp_y_ = 0;
  // Program side: the host position of the last event delivered, and what
  // the program's moves put between it and the driver's position.
  int delivered_x_ = 0, delivered_y_ = 0;
  int offset_x_ = 0, offset_y_ = 0;

  uint32_t free_paragraphs_ = 0x8000;  // 512 KiB of conventional memory
  std::vector<std::pair<void*, uint16_t>> blocks_;

  std::vector<std::function<void()>> exit_hooks_;
  Printer* printer_ = nullptr;

  PortTrace trace_;
};

// Interrupts off for a scope.
class InterruptsOff {
 public:
  explicit InterruptsOff(Machine& m) : m_(m) { m_.Cli(); }
  ~InterruptsOff() { m_.Sti(); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  Machine& m_;
};

// Runs `program` as DOS would run it: returns its exit code; the exit hooks
// run on every way out. A failure is reported on stderr and gives 1.
int RunProgram(Machine& machine, const std::function<void()>& program);

}  // namespace platform
