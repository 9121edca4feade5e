// The virtual PC: the devices and services that DOS, the BIOS and the
// hardware gave the program. Nothing of the editor lives here; the hosts
// (host/sdl, host/sim) drive it, the program talks only to it.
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
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

// ---------------------------------------------------------------- facts

// The 8254's input clock (14.31818 MHz / 12), the unit of machine time.
inline constexpr uint32_t kPitHz = 1193181;

namespace port {
inline constexpr uint16_t kPicCommand = 0x20;
inline constexpr uint16_t kPit0 = 0x40;
inline constexpr uint16_t kPit1 = 0x41;
inline constexpr uint16_t kPit2 = 0x42;
inline constexpr uint16_t kPitMode = 0x43;
inline constexpr uint16_t kKeyboardData = 0x60;
inline constexpr uint16_t kPortB = 0x61;
}  // namespace port

// Port 61h bits that reach the speaker.
inline constexpr uint8_t kTimer2Gate = 0x01;
inline constexpr uint8_t kSpeakerData = 0x02;

// 8259 end-of-interrupt commands written to port 20h.
inline constexpr uint8_t kEoiNonSpecific = 0x20;
inline constexpr uint8_t kEoiIrq0 = 0x60;
inline constexpr uint8_t kEoiIrq1 = 0x61;

namespace vec {
inline constexpr uint8_t kTimer = 0x08;
inline constexpr uint8_t kKeyboard = 0x09;
inline constexpr uint8_t kCtrlBreak = 0x23;
inline constexpr uint8_t kMouse = 0x33;
}  // namespace vec

// Offsets in the BIOS data area (segment 40h).
namespace bda {
inline constexpr uint16_t kEquipment = 0x10;  // word; bits 4-5 = 11: monochrome
inline constexpr uint16_t kShiftFlags = 0x17;
inline constexpr uint16_t kShiftFlags2 = 0x18;
inline constexpr uint16_t kKeyHead = 0x1A;
inline constexpr uint16_t kKeyTail = 0x1C;
inline constexpr uint16_t kKeyBuffer = 0x1E;
inline constexpr uint16_t kKeyBufferEnd = 0x3E;
inline constexpr uint16_t kTickCount = 0x6C;  // dword
inline constexpr uint16_t kMidnight = 0x70;
inline constexpr uint16_t kSize = 0x100;
}  // namespace bda

// Shift-state bits of bda::kShiftFlags and bda::kShiftFlags2.
namespace shift {
inline constexpr uint8_t kRightShift = 0x01;
inline constexpr uint8_t kLeftShift = 0x02;
inline constexpr uint8_t kCtrl = 0x04;
inline constexpr uint8_t kAlt = 0x08;
inline constexpr uint8_t kScrollLock = 0x10;
inline constexpr uint8_t kNumLock = 0x20;
inline constexpr uint8_t kCapsLock = 0x40;
inline constexpr uint8_t kInsert = 0x80;
// second byte
inline constexpr uint8_t kLeftCtrlDown = 0x01;
inline constexpr uint8_t kLeftAltDown = 0x02;
}  // namespace shift

// DOS error codes the file services return (0 = success).
namespace doserr {
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kNoMemory = 8;
inline constexpr uint16_t kInvalidDrive = 15;
inline constexpr uint16_t kNoMoreFiles = 18;
inline constexpr uint16_t kWriteProtected = 19;
inline constexpr uint16_t kWriteFault = 29;
inline constexpr uint16_t kReadFault = 30;
inline constexpr uint16_t kGeneralFailure = 31;
}  // namespace doserr

// ---------------------------------------------------------------- vectors

// An interrupt vector: what a far address in the vector table was. A null
// entry is a zero vector (for 33h: no mouse driver loaded).
struct Vector {
  void (*entry)(void* context) = nullptr;
  void* context = nullptr;
  bool operator==(const Vector&) const = default;
  explicit operator bool() const { return entry != nullptr; }
};

// ---------------------------------------------------------------- devices

// One channel of the 8254. Channel 0 raises IRQ0, channel 2 drives the
// speaker. Counts of 0 mean 65536.
struct PitChannel {
  uint8_t mode = 3;            // 0..5
  uint8_t access = 3;          // 1 low byte, 2 high byte, 3 low then high
  bool write_high_next = false;
  bool read_high_next = false;
  uint8_t low_written = 0;
  uint32_t reload = 65536;      // count in force
  uint32_t next_reload = 0;     // written, waiting for the next edge; 0 = none
  bool waiting_for_count = false;  // after a mode byte until the count arrives
  uint64_t period_start = 0;    // clock at which the current period began
  bool latched = false;
  uint16_t latch = 0;
};

class Machine;
class DosFiles;

// Turns the speaker's level changes into 16-bit mono samples: band-limited
// edges, DC removed, exact silence while nothing sounds.
class Speaker {
 public:
  explicit Speaker(uint32_t rate_hz = 48000);
  uint32_t rate() const { return rate_; }
  // Level is -1, 0 or +1 from `clock` on; calls come in time order.
  void SetLevel(double clock, int level);
  // Completes every sample no later edge than `clock` can still change.
  void RenderTo(double clock);
  // Completes every sample up to `clock`, taking it that nothing follows.
  void Flush(double clock);
  // Moves finished samples out.
  void TakeSamples(std::vector<int16_t>& out, std::size_t max = SIZE_MAX);
  std::size_t pending() const { return samples_.size(); }
  uint64_t samples_made() const { return made_; }

 private:
  static constexpr std::size_t kRing = 64;  // more than one step's reach
  void Finalise(uint64_t upto);
  void Emit(double value);
  uint32_t rate_;
  double clocks_per_sample_;
  int level_ = 0;
  double base_ = 0;                // the level every finished edge has left
  std::vector<float> pending_;     // edge ripples not yet finished, by sample
  std::vector<float> base_steps_;  // level changes that take over at a sample
  double hp_x_ = 0, hp_y_ = 0;     // DC blocker state
  uint64_t made_ = 0;
  std::vector<int16_t> samples_;
};

// Video memory of an EGA adapter: four 64 KiB planes. Page 0 starts at
// plane offset 0, page 1 at 8000h; the CRTC start address picks the shown one.
struct VideoMemory {
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 350;
  static constexpr int kBytesPerRow = 80;
  static constexpr uint16_t kPage1 = 0x8000;
  std::array<std::array<uint8_t, 65536>, 4> planes{};
  uint16_t start_address = 0;
  uint8_t bios_mode = 3;  // 3 text, 10h colour graphics, 0Fh monochrome graphics
  // Bumped by every writer so hosts redraw only when something changed.
  std::atomic<uint64_t> generation{0};
  void Touch() { generation.fetch_add(1, std::memory_order_relaxed); }
};

// The standard 16-colour EGA palette as 0xRRGGBB.
extern const std::array<uint32_t, 16> kEgaPalette;

// The shown page as 640x350 RGB triples (text mode shows black).
void RenderShownPage(const VideoMemory& video, uint8_t* rgb);

// ---------------------------------------------------------------- mouse

// The INT 33h mouse driver. Positions are in driver pixels.
struct MouseDriver {
  bool installed = false;  // a driver is loaded (vector 33h non-zero)
  int x = 0, y = 0;
  int min_x = 0, max_x = 639, min_y = 0, max_y = 349;
  uint8_t buttons = 0;          // bit 0 left, bit 1 right
  uint16_t event_mask = 0;
  void (*handler)(void* context, uint16_t condition, uint8_t buttons, int x, int y) = nullptr;
  void* handler_context = nullptr;
  int mickeys_x = 8, mickeys_y = 16;
};

// Keyboard and mouse input from the host, kept in the order it came.
struct HostInput {
  enum Kind : uint8_t { kScanCode, kMouseMove, kMouseButtons, kPointerWarped };
  Kind kind = kScanCode;
  uint8_t scan_code = 0;
  int x = 0, y = 0;  // the host's pointer, in driver pixels
  uint8_t buttons = 0;
};

// ---------------------------------------------------------------- host

enum class TimeMode {
  Stepped,   // the program's thread advances time (sim host, tests)
  Realtime,  // a host thread (audio callback or timer) advances time
};

enum class PollKind {
  KeyTest,  // INT 16h function 1
  KeyWait,  // INT 16h function 0 with nothing in the ring
  Busy,     // a busy loop that waits on something else
};

class Host {
 public:
  virtual ~Host() = default;
  // Called on the program's thread at every poll point, before input is
  // delivered. A host feeds input, advances time (Stepped) or idles here.
  virtual void OnPoll(Machine& machine, PollKind kind) = 0;
  // Realtime hosts: returns at the start of the display's next frame (the
  // adapter's vertical retrace). Stepped machines keep their own frame clock.
  virtual void WaitRetrace(Machine&) {}
  // The program put the mouse at (x, y), driver pixels. A host with a
  // pointer of its own moves it there and then says MouseHostWarped; one
  // without takes it as moved.
  virtual void WarpPointer(Machine& machine, int x, int y);
};

// The standard printer handle's device: a host attaches one.
class Printer {
 public:
  virtual ~Printer() = default;
  // 0, or the DOS extended error code (28 out of paper, 29 write fault ...).
  virtual uint16_t Write(const uint8_t* bytes, std::size_t count) = 0;
  // The program has left printing: what was sent is one job.
  virtual void EndJob() {}
};

// Thrown by EndProgram; caught by RunProgram.
struct ProgramEnd {
  int exit_code;
};

// ---------------------------------------------------------------- machine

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

  // Input from the host (any thread before a poll point is fine: queued).
  void PushScanCode(uint8_t code);
  bool scan_codes_waiting() const;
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
  PitChannel& pit(int channel) { return pit_[channel]; }
  uint8_t port_b() const { return port_b_; }
  bool irq0_in_service() const { return isr0_; }

  // The cost of one port access in PIT clocks (about an ISA bus cycle).
  static constexpr uint64_t kIoCostClocks = 1;

 private:
  void DeliverInput();
  void DeliverMouse(const HostInput& e);
  bool TakeMouseWarp(int& x, int& y);
  void RunIrq0();
  void RunHandler(Vector v);
  // The next clock at which channel's output changes (with_middle) or its
  // period ends.
  uint64_t NextEdge(int channel, bool with_middle) const;
  void WritePitMode(uint8_t value);
  void WritePitCount(int channel, uint8_t value);
  uint8_t ReadPitCount(int channel);
  uint16_t PitCountAt(int channel, uint64_t clock) const;
  void UpdateSpeaker();
  int Channel2Level(uint64_t clock) const;
  void Eoi(uint8_t command);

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
  std::array<PitChannel, 3> pit_{};
  uint8_t port_b_ = 0;
  uint8_t port60_ = 0;
  bool irr0_ = false, isr0_ = false, isr1_ = false;
  bool extended_prefix_ = false;  // an E0h scan code came before this one
  std::unique_ptr<VideoMemory> video_;
  std::unique_ptr<DosFiles> dos_;
  MouseDriver mouse_;
  Speaker speaker_;
  int speaker_level_ = 0;

  mutable std::mutex input_lock_;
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

// ---------------------------------------------------------------- keys

// A key of the PC keyboard: its set-1 make code (break = make + 80h), and
// whether it is one of the gray keys that send an E0h prefix first.
struct KeyCode {
  uint8_t make = 0;
  bool extended = false;
  bool operator==(const KeyCode&) const = default;
};

// The hosts' key names: A-Z, 0-9, F1-F10, Esc, Enter, Space, Tab, Backspace,
// Minus, Equals, LBracket, RBracket, Period, Comma, Slash, Backslash,
// Semicolon, Quote, Backquote, Up, Down, Left, Right, Home, End, PgUp, PgDn,
// Ins, Del, GrayPlus, GrayMinus, LCtrl, RCtrl, LAlt, LShift, RShift.
std::optional<KeyCode> KeyByName(std::string_view name);
// The key that types `c` on a US keyboard, and whether Shift is needed.
std::optional<std::pair<KeyCode, bool>> KeyForChar(char c);
// Queues the scan codes of a press (auto-repeat is another press) or a release.
void PressKey(Machine& machine, KeyCode key);
void ReleaseKey(Machine& machine, KeyCode key);

// ---------------------------------------------------------------- DOS files

// DOS file services over a host directory that stands for the root of C:.
class DosFiles {
 public:
  explicit DosFiles(std::filesystem::path root);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;
  const std::filesystem::path& root() const { return root_; }

  // Each returns 0 or a DOS error code.
  uint16_t Create(const std::string& dos_name, uint16_t& handle);
  uint16_t Open(const std::string& dos_name, uint16_t& handle);  // read only
  // A create that never destroys the file it replaces: the bytes go to a new
  // file beside it, which Close flushes to disk and puts in its place. A
  // write that failed, or Abandon, leaves the old file as it was.
  uint16_t CreateReplacing(const std::string& dos_name, uint16_t& handle);
  void Abandon(uint16_t handle);
  uint16_t Read(uint16_t handle, void* buffer, uint32_t count, uint32_t& done);
  uint16_t Write(uint16_t handle, const void* buffer, uint32_t count);
  uint16_t Close(uint16_t handle);
  uint16_t Size(uint16_t handle, uint32_t& size);
  // Find-first with the archive attribute: 0 when a file matches, else
  // 18 (none), 3 (no such directory) and so on.
  uint16_t FindFirst(const std::string& dos_name);

  // The host path a DOS name stands for, or an error code.
  uint16_t Resolve(const std::string& dos_name, std::filesystem::path& out, bool must_exist) const;

  static constexpr int kMaxHandles = 15;  // FILES=20 less the five standard handles

 private:
  struct Replacement {
    bool active = false;
    bool failed = false;
    std::filesystem::path temp, target;
  };
  uint16_t Commit(int slot, int fd);
  void MarkFailed(uint16_t handle);

  std::filesystem::path root_;
  std::array<int, kMaxHandles> fds_;
  std::array<Replacement, kMaxHandles> replacing_;
};

}  // namespace platform
