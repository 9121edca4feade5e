// A PC in real mode for 8086 code under test: Unicorn is the CPU, and the
// virtual PC's timer, speaker gate and interrupt controller answer its
// ports, so the code meets the same devices as the C++ driver does.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform.h"
#include "port_log.h"

namespace stubtest {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, sp = 0;
  uint16_t ds = 0, es = 0, ss = 0, cs = 0, ip = 0;
  uint16_t flags = 0x0202;  // interrupts on
};

class RealModePc {
 public:
  // Time: a slow PC gets about 200 instructions done in one fast tick of
  // 239 timer clocks; every instruction costs the same. A port access costs
  // the machine's own bus cycle on top.
  static constexpr uint64_t kInstructionsPerStep = 200;
  static constexpr uint64_t kClocksPerStep = 239;
  // What the BIOS code behind one INT 16h call would take.
  static constexpr uint64_t kKeyServiceInstructions = 30;

  // The stand-in BIOS: its timer handler (vector 8) and a HLT that far
  // calls from the test return to.
  static constexpr uint16_t kBiosSegment = 0x0060;
  static constexpr uint16_t kBiosTimer = 0x0000;
  static constexpr uint16_t kReturnPoint = 0x0040;
  static constexpr uint16_t kMemoryTop = 0xA000;  // 640 KiB

  enum class End { kRunning, kProgramEnded, kReturned, kFault, kTimeLimit };

  // `timer_divisor`: what channel 0 runs with when the program starts.
  explicit RealModePc(uint32_t timer_divisor = 65536);
  ~RealModePc();
  RealModePc(const RealModePc&) = delete;
  RealModePc& operator=(const RealModePc&) = delete;

  platform::Machine& machine() { return machine_; }

  void Write(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes);
  std::vector<uint8_t> Read(uint16_t segment, uint16_t offset, std::size_t count);
  uint16_t ReadWord(uint16_t segment, uint16_t offset);
  void WriteWord(uint16_t segment, uint16_t offset, uint16_t value);
  // Vector n of the interrupt table as segment << 16 | offset.
  uint32_t Vector(uint8_t n);

  // Loads a .COM program as DOS does: program prefix at psp:0 (INT 20h at
  // its start), the file at psp:100h, stack at the top of the segment with
  // a zero word on it, all segment registers psp, interrupts on.
  void LoadCom(uint16_t psp, std::span<const uint8_t> program);

  // Runs until the program ends (INT 20h), the CPU faults, or machine time
  // reaches `clock_limit`.
  End Run(uint64_t clock_limit);

  // Far-calls segment:offset with `regs` as the caller's registers (SS:SP
  // the caller's stack), pushing `args` first to last. Returns the
  // registers as the callee left them when it returned.
  Registers FarCall(uint16_t segment, uint16_t offset, std::span<const uint16_t> args,
                    const Registers& regs, uint64_t clock_limit = UINT64_MAX);
  End last_end() const { return end_; }

  // The key (scan << 8 | character) is typed at machine time `clock`.
  void ScheduleKey(uint64_t clock, uint16_t key);
  // Timer interrupts taken when INT 16h function 1 first reported a key.
  std::optional<uint64_t> key_seen_tick() const { return key_seen_tick_; }

  const std::vector<PortWrite>& writes() const { return writes_; }
  uint64_t ticks() const { return ticks_; }
  uint64_t instructions() const { return instructions_; }
  const std::string& fault() const { return fault_; }
  // CS when the program ended.
  uint16_t end_cs() const { return end_cs_; }

  Registers ReadRegisters();
  void WriteRegisters(const Registers& r);

 private:
  enum class Stop { kNone, kInterrupt, kTimeLimit, kHook };

  static void OnCode(uc_engine* uc, uint64_t address, uint32_t size, void* self);
  static uint32_t OnIn(uc_engine* uc, uint32_t port, int size, void* self);
  static void OnOut(uc_engine* uc, uint32_t port, int size, uint32_t value, void* self);
  static void OnInterrupt(uc_engine* uc, uint32_t number, void* self);
  static void RaiseIrq0(void* self);

  void Spend(uint64_t instructions);
  // Brings the machine to the CPU's time.
  void CatchUp();
  uint64_t Now() const;
  bool InterruptsOn();
  void TakeIrq0();
  void KeyService();
  void Fail(const std::string& what);
  void Push(Registers& r, uint16_t value);
  End Execute();

  platform::Machine machine_{platform::TimeMode::Stepped};
  uc_engine* uc_ = nullptr;
  uc_hook hooks_[4] = {};
  std::vector<PortWrite> writes_;
  bool irq0_line_ = false;
  uint64_t ticks_ = 0;
  uint64_t instructions_ = 0;
  uint64_t clock_carry_ = 0;  // fractions of a clock, in 1/200
  uint64_t owed_clocks_ = 0;  // CPU time the machine has not caught up with
  uint64_t next_edge_ = 0;    // channel 0's next output edge
  uint64_t clock_limit_ = UINT64_MAX;
  Stop stop_ = Stop::kNone;
  uint64_t stop_address_ = 0;  // linear address of the instruction a stop left undone
  End end_ = End::kRunning;
  std::string fault_;
  uint16_t end_cs_ = 0;
  struct Key {
    uint64_t clock;
    uint16_t key;
  };
  std::vector<Key> keys_;
  std::optional<uint64_t> key_seen_tick_;
  // Where the last instructions were, for a fault's report.
  std::array<uint32_t, 16> recent_{};
  std::size_t recent_next_ = 0;
};

}  // namespace stubtest
