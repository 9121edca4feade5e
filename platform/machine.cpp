#include "machine.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// While set, the running code takes no machine time; put back however it is
// left, an ended program included.
struct NoTimePasses {
  bool& flag;
  bool was;
  explicit NoTimePasses(bool& f) : flag(f), was(f) { flag = true; }
  ~NoTimePasses() { flag = was; }
};

void DosBreakTerminate(void* machine) {
  // DOS's own Ctrl+Break handler ends the running program.
  static_cast<Machine*>(machine)->EndProgram(0);
}

}  // namespace

Machine::Machine(TimeMode mode)
    : mode_(mode), video_(std::make_unique<VideoMemory>()), speaker_(48000) {
  vectors_[vec::kTimer] = {&Machine::BiosTimerHandler, this};
  vectors_[vec::kKeyboard] = {&Machine::BiosKeyboardHandler, this};
  vectors_[vec::kCtrlBreak] = {&DosBreakTerminate, this};
  SetBdaWord(bda::kKeyHead, bda::kKeyBuffer);
  SetBdaWord(bda::kKeyTail, bda::kKeyBuffer);
  SetBdaWord(bda::kEquipment, 0x0020);  // 80x25 colour display
  // The BIOS leaves channel 0 at 65536 in mode 3 and channel 2 programmed
  // but without a count, its gate (port 61h bit 0) low.
  pit_.WriteControl(PitControl(2, PitAccess::kLowHigh, PitMode::kSquareWave), 0);
  pit_.SetGate(2, false, 0);
  dos_ = std::make_unique<DosFiles>(std::filesystem::current_path());
}

Machine::~Machine() = default;

void Machine::set_dos_root(const std::filesystem::path& root) {
  dos_ = std::make_unique<DosFiles>(root);
}

// ---------------------------------------------------------------- interrupt flag

void Machine::Cli() {
  // A stepped machine has one thread: nothing else can take the bus, and
  // the lock would only cost time.
  if (mode_ == TimeMode::Stepped) {
    ++depth_;
    return;
  }
  const auto me = std::this_thread::get_id();
  if (owner_.load(std::memory_order_acquire) == me) {
    ++depth_;
    return;
  }
  bus_.lock();
  owner_.store(me, std::memory_order_release);
  depth_ = 1;
}

void Machine::Sti() {
  if (--depth_ > 0) return;
  if (mode_ == TimeMode::Realtime) {
    owner_.store(std::thread::id{}, std::memory_order_release);
    bus_.unlock();
  }
  // A timer interrupt that came while they were off is taken now.
  if (mode_ == TimeMode::Stepped && pic_.Ready(0)) RunIrq0();
}

bool Machine::InterruptsEnabled() const {
  if (mode_ == TimeMode::Stepped) return depth_ == 0;
  return owner_.load(std::memory_order_acquire) != std::this_thread::get_id();
}

// ---------------------------------------------------------------- vectors

Vector Machine::GetVector(uint8_t number) const {
  return vectors_[number];
}

void Machine::SetVector(uint8_t number, Vector v) {
  InterruptsOff off(*this);
  vectors_[number] = v;
}

void Machine::CallHandler(Vector v) {
  if (!v) return;
  InterruptsOff off(*this);
  v.entry(v.context);
}

// ---------------------------------------------------------------- BIOS data area

uint16_t Machine::BdaWord(uint16_t offset) const {
  return static_cast<uint16_t>(bda_[offset] | (bda_[offset + 1] << 8));
}

void Machine::SetBdaWord(uint16_t offset, uint16_t value) {
  bda_[offset] = static_cast<uint8_t>(value);
  bda_[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// ---------------------------------------------------------------- time

uint64_t Machine::Now() const {
  return clock_ + cpu_lead_.load(std::memory_order_relaxed);
}

void Machine::Elapse(uint64_t clocks) {
  if (clocks == 0) return;
  // Interrupt handlers are taken to run in no time: what they write lands
  // at the instant they were entered. advancing_ belongs to the bus owner.
  const bool own_bus = mode_ == TimeMode::Stepped
                           ? depth_ > 0
                           : owner_.load(std::memory_order_acquire) == std::this_thread::get_id();
  if (own_bus && advancing_) return;
  if (mode_ == TimeMode::Realtime) {
    cpu_lead_.fetch_add(clocks, std::memory_order_relaxed);
    return;
  }
  AdvanceTo(clock_ + clocks);
}

void Machine::AdvanceTo(uint64_t target) {
  if (advancing_ || target <= clock_) return;
  NoTimePasses guard(advancing_);
  while (clock_ < target) {
    // Step from event to event: counter 0's period end (IRQ0) and where a
    // waiting count takes over.
    const bool irq_runs = mode_ == TimeMode::Realtime || InterruptsEnabled();
    const uint64_t irq_edge = pit_.NextPeriodEnd(0, clock_);
    const uint64_t limit =
        std::min({target, pit_.NextTakeOver(0, clock_), pit_.NextTakeOver(2, clock_)});
    if (irq_edge <= limit && irq_runs && QuietTicksHold()) {
      const uint64_t period = pit_.channel(0).reload;
      const uint64_t most = 1 + (limit - irq_edge) / period;
      void* context = quiet_.handler.context;
      if (!trace_) {
        const uint32_t quiet =
            quiet_.take(context, static_cast<uint32_t>(std::min<uint64_t>(most, UINT32_MAX)));
        if (quiet) {
          StepTo(irq_edge + uint64_t{quiet - 1} * period);
          continue;
        }
      } else {
        // A trace sees each of them write, at its own time.
        uint64_t taken = 0;
        for (; taken < most && trace_ && quiet_.take(context, 1); ++taken) {
          StepTo(irq_edge + taken * period);
          trace_(Now(), port::kPicCommand, quiet_.eoi);
        }
        if (taken) continue;
      }
    }
    uint64_t next = std::min(limit, irq_edge);
    // An interrupt that still waits is taken at the first step, as ever.
    if ((port_b_ & kSpeakerData) && pic_.Ready(0) && irq_runs)
      next = std::min(next, pit_.NextOutputChange(2, clock_));
    StepTo(next);
    if (clock_ == irq_edge) pic_.Request(0);
    if (pic_.Ready(0) && irq_runs) RunIrq0();
  }
}

void Machine::StepTo(uint64_t clock) {
  if (sound_heard_ && (port_b_ & kSpeakerData)) {
    pit_.ForEachOutputChange(2, clock_, clock, [this](uint64_t edge, bool output) {
      const int level = SpeakerDrive(port_b_, output);
      if (level != speaker_level_) {
        speaker_level_ = level;
        speaker_.SetLevel(static_cast<double>(edge), level);
      }
    });
  }
  const uint64_t step = clock - clock_;
  const uint64_t lead = cpu_lead_.load(std::memory_order_relaxed);
  if (lead) cpu_lead_.store(lead > step ? lead - step : 0, std::memory_order_relaxed);
  clock_ = clock;
  pit_.Reach(clock_);
  UpdateSpeaker();
}

bool Machine::QuietTicksHold() const {
  return quiet_.take && vectors_[vec::kTimer] == quiet_.handler && !pic_.requested(0) &&
         !pic_.in_service(0);
}

void Machine::RunIrq0() {
  InterruptsOff off(*this);
  if (!pic_.Ready(0)) return;
  pic_.Acknowledge(0);
  RunHandler(vectors_[vec::kTimer]);
}

void Machine::RunHandler(Vector v) {
  InterruptsOff off(*this);
  NoTimePasses guard(advancing_);
  if (v) v.entry(v.context);
}

void Machine::RenderSamples(std::size_t frames, std::vector<int16_t>& out) {
  InterruptsOff off(*this);
  const double cps = double{kPitHz} / speaker_.rate();
  // A sample is final only once no later edge can reach it; run on a
  // little past the last sample wanted.
  constexpr double kReach = 17;
  double want = static_cast<double>(speaker_.samples_made() + frames - speaker_.pending()) + kReach;
  while (speaker_.pending() < frames) {
    AdvanceTo(std::max(clock_ + 1, static_cast<uint64_t>(want * cps) + 1));
    speaker_.RenderTo(static_cast<double>(clock_));
    want += 1;
  }
  speaker_.TakeSamples(out, frames);
}

// ---------------------------------------------------------------- ports

uint8_t Machine::In(uint16_t p) {
  Elapse(kIoCostClocks);
  InterruptsOff off(*this);
  switch (p) {
    case port::kPit0: return pit_.ReadCount(0, Now());
    case port::kPit1: return 0;  // counter 1 refreshes memory on a PC; nothing is wired to it
    case port::kPit2: return pit_.ReadCount(2, Now());
    case port::kKeyboardData: return port60_;
    case port::kPortB: return port_b_;
    default: return 0xFF;
  }
}

void Machine::Out(uint16_t p, uint8_t value) {
  Elapse(kIoCostClocks);
  InterruptsOff off(*this);
  if (trace_) trace_(Now(), p, value);
  switch (p) {
    case port::kPicCommand: pic_.WriteCommand(value); break;
    case port::kPitMode:
      // A latch samples the count at the program's time; a mode takes no time.
      pit_.WriteControl(value, Now());
      UpdateSpeaker();
      break;
    case port::kPit0: pit_.WriteCount(0, value, clock_); break;
    case port::kPit2:
      pit_.WriteCount(2, value, clock_);
      UpdateSpeaker();
      break;
    case port::kPortB:
      port_b_ = value;
      pit_.SetGate(2, value & kTimer2Gate, clock_);
      UpdateSpeaker();
      break;
    default: break;
  }
}

void Machine::IoDelay() {
  Elapse(kIoCostClocks);
}

void Machine::UpdateSpeaker() {
  const int level = SpeakerDrive(port_b_, pit_.Output(2, clock_));
  if (level != speaker_level_) {
    speaker_level_ = level;
    if (sound_heard_) speaker_.SetLevel(static_cast<double>(clock_), level);
  }
}

void Machine::set_sound_heard(bool heard) {
  InterruptsOff off(*this);
  if (heard == sound_heard_) return;
  sound_heard_ = heard;
  if (heard) speaker_.SetLevel(static_cast<double>(clock_), speaker_level_);
}

// ---------------------------------------------------------------- polls and input

void Host::WarpPointer(Machine& machine, int x, int y) {
  machine.MouseHostWarped(x, y);
}

void Machine::Poll(PollKind kind) {
  // Before the host's own input, which then starts from the new place.
  int x = 0, y = 0;
  if (TakeMouseWarp(x, y)) {
    if (host_)
      host_->WarpPointer(*this, x, y);
    else
      MouseHostWarped(x, y);
  }
  if (host_) host_->OnPoll(*this, kind);
  if (InterruptsEnabled()) DeliverInput();
}

void Machine::WaitRetrace() {
  if (mode_ == TimeMode::Realtime) {
    if (host_) host_->WaitRetrace(*this);
    return;
  }
  // Inside a handler no time passes, so there is nothing to wait for.
  const uint64_t now = Now();
  Elapse(kClocksPerFrame - now % kClocksPerFrame);
}

uint16_t Machine::PrinterWrite(const uint8_t* bytes, std::size_t count) {
  if (!printer_) return doserr::kWriteFault;
  return printer_->Write(bytes, count);
}

void Machine::PrinterEndJob() {
  if (printer_) printer_->EndJob();
}

void Machine::PushScanCode(uint8_t code) {
  std::lock_guard<std::mutex> g(input_lock_);
  HostInput e;
  e.kind = HostInput::kScanCode;
  e.scan_code = code;
  input_.push_back(e);
}

void Machine::PostRequest(HostRequest request) {
  std::lock_guard<std::mutex> g(input_lock_);
  requests_.push_back(std::move(request));
}

std::optional<HostRequest> Machine::TakeRequest() {
  std::lock_guard<std::mutex> g(input_lock_);
  if (requests_.empty()) return std::nullopt;
  HostRequest r = std::move(requests_.front());
  requests_.pop_front();
  return r;
}

bool Machine::scan_codes_waiting() const {
  std::lock_guard<std::mutex> g(input_lock_);
  return std::any_of(input_.begin(), input_.end(),
                     [](const HostInput& e) { return e.kind == HostInput::kScanCode; });
}

void Machine::MouseHostMove(int x, int y) {
  std::lock_guard<std::mutex> g(input_lock_);
  if (x == host_mouse_.x && y == host_mouse_.y) return;
  host_mouse_.x = x;
  host_mouse_.y = y;
  HostInput e = host_mouse_;
  e.kind = HostInput::kMouseMove;
  // Movements with nothing between them need only their last position.
  if (!input_.empty() && input_.back().kind == HostInput::kMouseMove) {
    input_.back() = e;
    return;
  }
  input_.push_back(e);
}

void Machine::MouseHostButtons(uint8_t buttons) {
  std::lock_guard<std::mutex> g(input_lock_);
  if (buttons == host_mouse_.buttons) return;
  host_mouse_.buttons = buttons;
  HostInput e = host_mouse_;
  e.kind = HostInput::kMouseButtons;
  input_.push_back(e);
}

void Machine::MouseHostWarped(int x, int y) {
  std::lock_guard<std::mutex> g(input_lock_);
  host_mouse_.x = x;
  host_mouse_.y = y;
  HostInput e = host_mouse_;
  e.kind = HostInput::kPointerWarped;
  input_.push_back(e);
}

void Machine::LoadMouseDriver() {
  // The vector only marks the driver as loaded; its services are the
  // machine's own functions.
  static void (*const kService)(void*) = [](void*) {};
  SetVector(vec::kMouse, {kService, nullptr});
  mouse_.installed = true;
}

void Machine::MouseSetPosition(int x, int y) {
  mouse_.x = std::clamp(x, mouse_.min_x, mouse_.max_x);
  mouse_.y = std::clamp(y, mouse_.min_y, mouse_.max_y);
  // Host movements still on their way count from here.
  offset_x_ = mouse_.x - delivered_x_;
  offset_y_ = mouse_.y - delivered_y_;
  std::lock_guard<std::mutex> g(input_lock_);
  warp_pending_ = true;
  warp_x_ = mouse_.x;
  warp_y_ = mouse_.y;
}

bool Machine::TakeMouseWarp(int& x, int& y) {
  std::lock_guard<std::mutex> g(input_lock_);
  if (!warp_pending_) return false;
  warp_pending_ = false;
  x = warp_x_;
  y = warp_y_;
  return true;
}

void Machine::DeliverMouse(const HostInput& e) {
  delivered_x_ = e.x;
  delivered_y_ = e.y;
  if (e.kind == HostInput::kPointerWarped) {
    // The host's pointer jumped; where the driver stands does not.
    offset_x_ = mouse_.x - e.x;
    offset_y_ = mouse_.y - e.y;
    return;
  }
  const int x = std::clamp(e.x + offset_x_, mouse_.min_x, mouse_.max_x);
  const int y = std::clamp(e.y + offset_y_, mouse_.min_y, mouse_.max_y);
  uint16_t condition = (x != mouse_.x || y != mouse_.y) ? 0x01 : 0;
  const uint8_t changed = e.buttons ^ mouse_.buttons;
  if (changed & 1) condition |= (e.buttons & 1) ? 0x02 : 0x04;
  if (changed & 2) condition |= (e.buttons & 2) ? 0x08 : 0x10;
  mouse_.x = x;
  mouse_.y = y;
  mouse_.buttons = e.buttons;
  condition &= mouse_.event_mask;
  if (condition && mouse_.installed && mouse_.handler) {
    InterruptsOff off(*this);
    NoTimePasses guard(advancing_);
    mouse_.handler(mouse_.handler_context, condition, mouse_.buttons, mouse_.x, mouse_.y);
  }
}

void Machine::DeliverInput() {
  for (;;) {
    HostInput e;
    {
      // The timer's thread writes the controller under the bus.
      InterruptsOff bus(*this);
      std::lock_guard<std::mutex> g(input_lock_);
      if (input_.empty()) break;
      // A keyboard still in service holds back what came after its key.
      if (input_.front().kind == HostInput::kScanCode && pic_.in_service(1)) break;
      e = input_.front();
      input_.pop_front();
    }
    if (e.kind != HostInput::kScanCode) {
      DeliverMouse(e);
      continue;
    }
    InterruptsOff off(*this);
    port60_ = e.scan_code;
    pic_.Request(1);
    pic_.Acknowledge(1);
    RunHandler(vectors_[vec::kKeyboard]);
  }
}

// ---------------------------------------------------------------- BIOS keyboard ring, INT 16h

bool Machine::BiosStoreKey(uint8_t ch, uint8_t scan) {
  const uint16_t tail = BdaWord(bda::kKeyTail);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next == bda::kKeyBufferEnd) next = bda::kKeyBuffer;
  if (next == BdaWord(bda::kKeyHead)) return false;  // full: the BIOS beeps and drops it
  bda_[tail] = ch;
  bda_[tail + 1] = scan;
  SetBdaWord(bda::kKeyTail, next);
  return true;
}

int Machine::BiosPeekKey() {
  Poll(PollKind::KeyTest);
  InterruptsOff off(*this);
  const uint16_t head = BdaWord(bda::kKeyHead);
  if (head == BdaWord(bda::kKeyTail)) return -1;
  return BdaWord(head);
}

uint16_t Machine::BiosReadKey() {
  Poll(PollKind::KeyTest);
  for (;;) {
    {
      InterruptsOff off(*this);
      const uint16_t head = BdaWord(bda::kKeyHead);
      if (head != BdaWord(bda::kKeyTail)) {
        const uint16_t key = BdaWord(head);
        uint16_t next = static_cast<uint16_t>(head + 2);
        if (next == bda::kKeyBufferEnd) next = bda::kKeyBuffer;
        SetBdaWord(bda::kKeyHead, next);
        return key;
      }
    }
    Poll(PollKind::KeyWait);
  }
}

// ---------------------------------------------------------------- BIOS timer

void Machine::BiosTimerHandler(void* self) {
  auto& m = *static_cast<Machine*>(self);
  uint32_t ticks = 0;
  std::memcpy(&ticks, m.bda_.data() + bda::kTickCount, 4);
  // 1573040 ticks make a day at 18.2 Hz.
  if (++ticks >= 0x1800B0) {
    ticks = 0;
    m.bda_[bda::kMidnight] = 1;
  }
  std::memcpy(m.bda_.data() + bda::kTickCount, &ticks, 4);
  m.Out(port::kPicCommand, kEoiNonSpecific);
}

// ---------------------------------------------------------------- DOS memory

void* Machine::AllocateParagraphs(uint16_t paragraphs) {
  if (paragraphs == 0 || paragraphs > free_paragraphs_) return nullptr;
  void* block = ::operator new (std::size_t{paragraphs} * 16);
  std::memset(block, 0, std::size_t{paragraphs} * 16);
  free_paragraphs_ -= paragraphs;
  blocks_.emplace_back(block, paragraphs);
  return block;
}

void Machine::FreeParagraphs(void* block) {
  auto it = std::find_if(blocks_.begin(), blocks_.end(),
                         [block](const auto& b) { return b.first == block; });
  if (it == blocks_.end()) return;
  free_paragraphs_ += it->second;
  ::operator delete(it->first);
  blocks_.erase(it);
}

// ---------------------------------------------------------------- termination

void Machine::AddExitHook(std::function<void()> hook) {
  exit_hooks_.push_back(std::move(hook));
}

void Machine::RunExitHooks() {
  while (!exit_hooks_.empty()) {
    auto hook = std::move(exit_hooks_.back());
    exit_hooks_.pop_back();
    hook();
  }
}

void Machine::EndProgram(int exit_code) {
  throw ProgramEnd{exit_code};
}

}  // namespace platform
