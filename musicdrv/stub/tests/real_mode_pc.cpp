/*
 * Runs 16-bit 8086 code in Unicorn against the virtual PC's timer, ports and keyboard. The code
 * hook charges time for the instructions; CatchUp hands that time to the machine, which may raise
 * the interrupt line. Execute restarts the CPU after a stop, since a timer interrupt is delivered,
 * by changing registers and stack, between two runs of uc_emu_start. Hooks therefore report
 * through stop_ and end_ and stop the engine, and Execute decides how to go on. Run and FarCall
 * share this loop, the clock and the tick count.
 */
#include "real_mode_pc.h"

#include <cstdio>
#include <stdexcept>

namespace stubtest {

namespace {

constexpr uint64_t kMemorySize = 0x110000;  // 1 MiB and the wrap above it
constexpr uint32_t kInterruptFlag = 0x0200;
constexpr uint32_t kTrapFlag = 0x0100;
constexpr uint32_t kZeroFlag = 0x0040;

// Not cut to 20 bits: FFFF:FFFF gives 10FFEFh, still inside the mapped memory.
uint64_t Linear(uint16_t segment, uint16_t offset) {
  return uint64_t{segment} * 16 + offset;
}

// The BIOS timer handler: counts the day's ticks at 40h:6Ch and ends the
// interrupt, as the real one does (less the floppy motor).
constexpr uint8_t kBiosTimerCode[] = {
    0x50,                          // push ax
    0x1E,                          // push ds
    0xB8, 0x40, 0x00,              // mov ax, 40h
    0x8E, 0xD8,                    // mov ds, ax
    0x83, 0x06, 0x6C, 0x00, 0x01,  // add word [6Ch], 1
    0x83, 0x16, 0x6E, 0x00, 0x00,  // adc word [6Eh], 0
    0xB0, 0x20,                    // mov al, 20h
    0xE6, 0x20,                    // out 20h, al
    0x1F,                          // pop ds
    0x58,                          // pop ax
    0xCF,                          // iret
};
constexpr uint8_t kHlt = 0xF4;

void Check(uc_err err, const char* what) {
  if (err != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(err));
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

RealModePc::RealModePc(uint32_t timer_divisor) {
  SetTimerDivisor(machine_, timer_divisor);
  Check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "uc_open");
  Check(uc_mem_map(uc_, 0, kMemorySize, UC_PROT_ALL), "uc_mem_map");
  // Begin 1 above end 0 is Unicorn's way to hook every address.
  Check(uc_hook_add(uc_, &hooks_[0], UC_HOOK_CODE, reinterpret_cast<void*>(&OnCode), this, 1, 0),
        "code hook");
  Check(uc_hook_add(uc_, &hooks_[1], UC_HOOK_INSN, reinterpret_cast<void*>(&OnIn), this, 1, 0,
                    UC_X86_INS_IN),
        "IN hook");
  Check(uc_hook_add(uc_, &hooks_[2], UC_HOOK_INSN, reinterpret_cast<void*>(&OnOut), this, 1, 0,
                    UC_X86_INS_OUT),
        "OUT hook");
  Check(
      uc_hook_add(uc_, &hooks_[3], UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1, 0),
      "interrupt hook");

  Write(kBiosSegment, kBiosTimer, kBiosTimerCode);
  // FarCall uses this HLT as its return address; Execute knows it by its place.
  Write(kBiosSegment, kReturnPoint, std::span(&kHlt, 1));
  WriteWord(0, 8 * 4, kBiosTimer);
  WriteWord(0, 8 * 4 + 2, kBiosSegment);

  // The machine's timer interrupt is the CPU's interrupt line here: the
  // machine's interrupt controller decides when IRQ0 is raised (and holds
  // it back until the code's end of interrupt), the CPU takes it when its
  // interrupt flag allows.
  machine_.SetVector(platform::vec::kTimer, {&RaiseIrq0, this});
  machine_.set_port_trace([this](uint64_t clock, uint16_t port, uint8_t value) {
    writes_.push_back({ticks_, port, value, clock});
  });
}

RealModePc::~RealModePc() {
  machine_.set_port_trace(nullptr);
  uc_close(uc_);
}

void RealModePc::Write(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes) {
  Check(uc_mem_write(uc_, Linear(segment, offset), bytes.data(), bytes.size()), "uc_mem_write");
}

std::vector<uint8_t> RealModePc::Read(uint16_t segment, uint16_t offset, std::size_t count) {
  std::vector<uint8_t> bytes(count);
  Check(uc_mem_read(uc_, Linear(segment, offset), bytes.data(), count), "uc_mem_read");
  return bytes;
}

uint16_t RealModePc::ReadWord(uint16_t segment, uint16_t offset) {
  const auto b = Read(segment, offset, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

void RealModePc::WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  Write(segment, offset, b);
}

uint32_t RealModePc::Vector(uint8_t n) {
  return uint32_t{ReadWord(0, static_cast<uint16_t>(n * 4 + 2))} << 16 |
         ReadWord(0, static_cast<uint16_t>(n * 4));
}

Registers RealModePc::ReadRegisters() {
  Registers r;
  const std::pair<int, uint16_t*> regs[] = {
      {UC_X86_REG_AX, &r.ax}, {UC_X86_REG_BX, &r.bx}, {UC_X86_REG_CX, &r.cx},
      {UC_X86_REG_DX, &r.dx}, {UC_X86_REG_SI, &r.si}, {UC_X86_REG_DI, &r.di},
      {UC_X86_REG_BP, &r.bp}, {UC_X86_REG_SP, &r.sp}, {UC_X86_REG_DS, &r.ds},
      {UC_X86_REG_ES, &r.es}, {UC_X86_REG_SS, &r.ss}, {UC_X86_REG_CS, &r.cs},
      {UC_X86_REG_IP, &r.ip}};
  for (const auto& [id, value] : regs) Check(uc_reg_read(uc_, id, value), "uc_reg_read");
  // Unicorn copies four bytes for EFLAGS, so the 16-bit field cannot be read into directly.
  uint32_t flags = 0;
  Check(uc_reg_read(uc_, UC_X86_REG_EFLAGS, &flags), "uc_reg_read");
  r.flags = static_cast<uint16_t>(flags);
  return r;
}

void RealModePc::WriteRegisters(const Registers& r) {
  const std::pair<int, uint16_t> regs[] = {
      {UC_X86_REG_AX, r.ax}, {UC_X86_REG_BX, r.bx}, {UC_X86_REG_CX, r.cx}, {UC_X86_REG_DX, r.dx},
      {UC_X86_REG_SI, r.si}, {UC_X86_REG_DI, r.di}, {UC_X86_REG_BP, r.bp}, {UC_X86_REG_SP, r.sp},
      {UC_X86_REG_DS, r.ds}, {UC_X86_REG_ES, r.es}, {UC_X86_REG_SS, r.ss}, {UC_X86_REG_CS, r.cs},
      {UC_X86_REG_IP, r.ip}};
  for (auto [id, value] : regs) Check(uc_reg_write(uc_, id, &value), "uc_reg_write");
  uint32_t flags = r.flags | 0x0002u;  // bit 1 always reads as set
  Check(uc_reg_write(uc_, UC_X86_REG_EFLAGS, &flags), "uc_reg_write");
}

// The program and the zero word at the top share one 64 KB segment, so the program may be at most
// FEFEh bytes long, less the stack it needs.
void RealModePc::LoadCom(uint16_t psp, std::span<const uint8_t> program) {
  std::vector<uint8_t> prefix(256, 0);
  prefix[0] = 0xCD;  // INT 20h
  prefix[1] = 0x20;
  prefix[2] = static_cast<uint8_t>(kMemoryTop);
  prefix[3] = static_cast<uint8_t>(kMemoryTop >> 8);
  prefix[0x81] = 0x0D;  // an empty command tail
  Write(psp, 0, prefix);
  Write(psp, 0x100, program);
  WriteWord(psp, 0xFFFE, 0);  // a RET from the top ends the program at psp:0
  Registers r;
  r.cs = r.ds = r.es = r.ss = r.dx = psp;
  r.ip = 0x100;
  r.sp = 0xFFFE;
  r.cx = 0x00FF;
  WriteRegisters(r);
}

// The key enters the BIOS buffer at the first INT 16h call made at or after `clock`, not at
// `clock` itself.
void RealModePc::ScheduleKey(uint64_t clock, uint16_t key) {
  keys_.push_back({clock, key});
}

// The limit is a point on the machine's clock, not a length of time: a second Run needs a later
// one.
RealModePc::End RealModePc::Run(uint64_t clock_limit) {
  clock_limit_ = clock_limit;
  end_ = End::kRunning;
  return Execute();
}

Registers RealModePc::FarCall(uint16_t segment, uint16_t offset, std::span<const uint16_t> args,
                              const Registers& regs, uint64_t clock_limit) {
  Registers r = regs;
  // Pushed in order, so the last argument lies next to the return address. With SP at 200h, args
  // {1, 2} put 1 at 1FEh, 2 at 1FCh, the return segment at 1FAh and its offset at 1F8h.
  for (uint16_t a : args) Push(r, a);
  Push(r, kBiosSegment);
  Push(r, kReturnPoint);
  r.cs = segment;
  r.ip = offset;
  WriteRegisters(r);
  clock_limit_ = clock_limit;
  end_ = End::kRunning;
  Execute();
  Registers out = ReadRegisters();
  if (end_ == End::kReturned) out.ip = kReturnPoint;  // where the callee's RETF went
  return out;
}

RealModePc::End RealModePc::Execute() {
  CatchUp();
  while (end_ == End::kRunning) {
    // With interrupts off the line stays raised and the code runs on; OnCode stops it at the first
    // instruction that finds the flag set.
    if (irq0_line_ && InterruptsOn()) TakeIrq0();
    const Registers r = ReadRegisters();
    stop_ = Stop::kNone;
    // No end address in reach and no time or count limit: it ends by a hook, a HLT or an error.
    const uc_err err = uc_emu_start(uc_, Linear(r.cs, r.ip), UINT64_MAX, 0, 0);
    CatchUp();
    if (end_ != End::kRunning) break;
    if (err != UC_ERR_OK) {
      const Registers at = ReadRegisters();
      Fail(std::string(uc_strerror(err)) + " at " + Hex(at.cs, 4) + ":" + Hex(at.ip, 4));
      break;
    }
    if (stop_ == Stop::kInterrupt || stop_ == Stop::kTimeLimit) {
      // Stopped from the code hook, Unicorn leaves the linear address in IP.
      uint16_t cs = 0;
      Check(uc_reg_read(uc_, UC_X86_REG_CS, &cs), "uc_reg_read");
      // A stop at 10123h with CS 1000h gives IP 0123h.
      uint16_t ip = static_cast<uint16_t>(stop_address_ - Linear(cs, 0));
      Check(uc_reg_write(uc_, UC_X86_REG_IP, &ip), "uc_reg_write");
    }
    if (stop_ == Stop::kTimeLimit) {
      end_ = End::kTimeLimit;
    } else if (stop_ == Stop::kNone) {
      // Only a HLT ends emulation without a hook asking for it.
      const Registers at = ReadRegisters();
      // IP stands one past the HLT.
      if (Linear(at.cs, at.ip) == Linear(kBiosSegment, kReturnPoint) + 1)
        end_ = End::kReturned;
      else
        Fail("HLT at " + Hex(at.cs, 4) + ":" + Hex(at.ip - 1, 4));
    }
  }
  return end_;
}

// Time is kept as the ratio of kClocksPerStep to kInstructionsPerStep in whole numbers; the
// remainder stays in clock_carry_, so rounding does not add up over a long melody.
void RealModePc::Spend(uint64_t instructions) {
  instructions_ += instructions;
  clock_carry_ += instructions * kClocksPerStep;
  if (clock_carry_ >= kInstructionsPerStep) {
    owed_clocks_ += clock_carry_ / kInstructionsPerStep;
    clock_carry_ %= kInstructionsPerStep;
    // Only channel 0 can raise anything: catch the machine up when it is due.
    if (machine_.device_clock() + owed_clocks_ >= next_edge_) CatchUp();
  }
}

void RealModePc::CatchUp() {
  machine_.Elapse(owed_clocks_);
  owed_clocks_ = 0;
  const platform::PitChannel& c = machine_.pit(0);
  const uint64_t now = machine_.device_clock();
  // The first period edge after now: period start 1000, reload 100 and now 1250 give 1300. Exactly
  // on an edge, at 1300, it gives 1400. A channel waiting for its count has no edge to come, hence
  // the largest value.
  next_edge_ =
      c.waiting_for_count ? UINT64_MAX : now + (c.reload - (now - c.period_start) % c.reload);
}

uint64_t RealModePc::Now() const {
  return machine_.device_clock() + owed_clocks_;
}

bool RealModePc::InterruptsOn() {
  uint32_t flags = 0;
  Check(uc_reg_read(uc_, UC_X86_REG_EFLAGS, &flags), "uc_reg_read");
  return flags & kInterruptFlag;
}

void RealModePc::OnCode(uc_engine* uc, uint64_t address, uint32_t, void* self) {
  auto& pc = *static_cast<RealModePc*>(self);
  pc.recent_[pc.recent_next_++ % pc.recent_.size()] = static_cast<uint32_t>(address);
  // Checked before the instruction runs: a stop here leaves it undone.
  if (pc.irq0_line_ && pc.InterruptsOn()) {
    pc.stop_ = Stop::kInterrupt;
    pc.stop_address_ = address;
    uc_emu_stop(uc);
    return;
  }
  if (pc.Now() >= pc.clock_limit_) {
    pc.stop_ = Stop::kTimeLimit;
    pc.stop_address_ = address;
    uc_emu_stop(uc);
    return;
  }
  // Charged only if the instruction goes ahead; a stopped one comes through this hook again when
  // the code goes on.
  pc.Spend(1);
}

uint32_t RealModePc::OnIn(uc_engine*, uint32_t port, int size, void* self) {
  auto& pc = *static_cast<RealModePc*>(self);
  if (size != 1) {
    pc.Fail("IN of " + std::to_string(size) + " bytes from port " + Hex(port, 2));
    return 0xFFFFFFFF;
  }
  // The port must see the time of this very instruction, so the owed clocks are paid first.
  pc.CatchUp();
  return pc.machine_.In(static_cast<uint16_t>(port));
}

void RealModePc::OnOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
  auto& pc = *static_cast<RealModePc*>(self);
  if (size != 1) {
    pc.Fail("OUT of " + std::to_string(size) + " bytes to port " + Hex(port, 2));
    return;
  }
  pc.CatchUp();
  pc.machine_.Out(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
  pc.CatchUp();  // the write may have reprogrammed channel 0
}

void RealModePc::RaiseIrq0(void* self) {
  // Just a mark: the machine can call this while a hook is still catching it up, and TakeIrq0 does
  // the rest between two CPU runs.
  static_cast<RealModePc*>(self)->irq0_line_ = true;
}

void RealModePc::Push(Registers& r, uint16_t value) {
  r.sp = static_cast<uint16_t>(r.sp - 2);
  WriteWord(r.ss, r.sp, value);
}

void RealModePc::TakeIrq0() {
  irq0_line_ = false;
  // Counted before the handler's first instruction, as CountTick does, so both logs number a
  // handler's writes alike.
  ++ticks_;
  Registers r = ReadRegisters();
  // FLAGS, CS, IP is the order IRET takes back. The saved flags keep interrupts on; the cleared
  // ones hold off another IRQ0 until the handler turns them on or returns.
  Push(r, r.flags);
  Push(r, r.cs);
  Push(r, r.ip);
  r.flags = static_cast<uint16_t>(r.flags & ~(kInterruptFlag | kTrapFlag));
  // Read from the code's own memory each time, so a vector the program has changed takes effect.
  r.ip = ReadWord(0, 8 * 4);
  r.cs = ReadWord(0, 8 * 4 + 2);
  WriteRegisters(r);
}

void RealModePc::OnInterrupt(uc_engine* uc, uint32_t number, void* self) {
  auto& pc = *static_cast<RealModePc*>(self);
  // Keeps Execute from taking the stop for a HLT and from rewriting IP, which already points past
  // the INT.
  pc.stop_ = Stop::kHook;
  switch (number) {
    case 0x16: pc.KeyService(); break;
    case 0x20: {
      uint16_t cs = 0;
      uc_reg_read(uc, UC_X86_REG_CS, &cs);
      pc.end_cs_ = cs;
      pc.end_ = End::kProgramEnded;
      break;
    }
    default: {
      uint16_t ax = 0;
      uc_reg_read(uc, UC_X86_REG_AX, &ax);
      pc.Fail("INT " + Hex(number, 2) + "h with AX=" + Hex(ax, 4));
      break;
    }
  }
  // Whatever the service changed, the CPU goes on from the registers.
  uc_emu_stop(uc);
}

void RealModePc::KeyService() {
  // Charges the service's own work as time, so a poll loop moves the clock on.
  Spend(kKeyServiceInstructions);
  CatchUp();
  const uint64_t now = machine_.Now();
  std::erase_if(keys_, [&](const Key& k) {
    if (k.clock > now) return false;
    machine_.BiosStoreKey(static_cast<uint8_t>(k.key), static_cast<uint8_t>(k.key >> 8));
    return true;
  });
  Registers r = ReadRegisters();
  const int waiting = machine_.BiosPeekKey();
  switch (r.ax >> 8) {
    case 0x00:
      if (waiting < 0) {
        // The BIOS waits with interrupts on: run the INT again.
        r.ip = static_cast<uint16_t>(r.ip - 2);
        break;
      }
      r.ax = machine_.BiosReadKey();
      break;
    case 0x01:
      if (waiting < 0) {
        r.flags |= kZeroFlag;
      } else {
        r.flags &= static_cast<uint16_t>(~kZeroFlag);
        r.ax = static_cast<uint16_t>(waiting);
        // Function 01h leaves the key in the buffer, so later polls find it again; the first one's
        // tick is kept.
        if (!key_seen_tick_) key_seen_tick_ = ticks_;
      }
      break;
    default: Fail("INT 16h function " + Hex(r.ax >> 8, 2) + "h"); return;
  }
  WriteRegisters(r);
}

void RealModePc::Fail(const std::string& what) {
  if (end_ == End::kFault) return;
  end_ = End::kFault;
  fault_ = what + "; last instructions at";
  // Goes from oldest to newest. Slots not filled yet are skipped: with 3 addresses in a ring of 8,
  // i = 0 to 4 gives sums under 8 and only i = 5 to 7 print.
  for (std::size_t i = 0; i < recent_.size(); ++i) {
    const std::size_t at = (recent_next_ + i) % recent_.size();
    if (recent_next_ + i >= recent_.size()) fault_.append(" ").append(Hex(recent_[at], 5));
  }
  uc_emu_stop(uc_);
}

}  // namespace stubtest
