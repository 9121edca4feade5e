// MUSICDRV.OBJ, the driver for DOS programs to link: a well-formed object
// module with the same code as the stub, and, placed at an odd offset as a
// linker might, the ten operations behave as the C++ driver's do.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "melodies.h"
#include "music_driver.h"
#include "player_stub.h"
#include "port_log.h"
#include "real_mode_pc.h"

namespace stubtest {
namespace {

// ---------------------------------------------------------------- the module

struct ObjectModule {
  // acbp packs the segment's attributes: the top three bits hold the alignment, the next three how
  // it combines, bit 1 marks a full 64 KB segment and bit 0 a 32-bit one. The length has 32 bits
  // because 65536 must fit.
  struct Segment {
    std::string name, class_name;
    uint8_t acbp = 0;
    uint32_t length = 0;
  };
  struct Public {
    std::string name;
    unsigned segment;
    uint16_t offset;
  };
  // One place in the code that the linker has to adjust. target is an index whose meaning depends
  // on target_method: with method 0 it is a segment number counted from 1.
  struct Fixup {
    uint16_t location;  // in the segment
    bool segment_relative;
    unsigned kind;  // 1: 16-bit offset
    unsigned frame_method, target_method, target;
  };
  std::vector<std::string> names;
  std::vector<Segment> segments;
  std::vector<Public> publics;
  std::vector<Fixup> fixups;
  // Grows to the highest byte that a data record reaches. Bytes between records that no record
  // supplies stay zero.
  std::vector<uint8_t> code;  // the data of segment 1
  // These count records, not the names inside them, which is enough for the test that expects
  // none.
  int externals = 0, groups = 0;
  bool ended = false;
};

// Reads the records a DOS linker needs from an OMF object module; anything
// unexpected or malformed throws.
class OmfReader {
 public:
  explicit OmfReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Walks the records in file order. Each is a type byte, a length word and a body whose last byte
  // is the checksum. The fields go into m until MODEND, and bytes after that record are not looked
  // at.
  ObjectModule Read() {
    ObjectModule m;
    // A fixup record gives its locations relative to the data record before it, so this offset has
    // to outlive the loop pass that read it.
    uint16_t data_offset = 0;  // where the last data record went
    while (pos_ < bytes_.size() && !m.ended) {
      const uint8_t type = Byte();
      const uint16_t length = Word();
      const std::size_t end = pos_ + length;
      // The length counts the checksum byte, so zero is malformed. Refusing it here also keeps end
      // - 1 from pointing back into the header.
      if (length == 0 || end > bytes_.size()) throw std::runtime_error("record runs past the end");
      uint8_t sum = 0;
      // The sum starts three bytes back to take in the type and length already read. All bytes of
      // a sound record add up to 0 modulo 256; a checksum byte of zero is accepted as one that was
      // not computed.
      for (std::size_t i = pos_ - 3; i < end; ++i) sum = static_cast<uint8_t>(sum + bytes_[i]);
      if (sum != 0 && bytes_[end - 1] != 0) throw std::runtime_error("bad checksum");
      const std::size_t body_end = end - 1;
      switch (type) {
        case 0x80:  // THEADR
        case 0x88:  // COMENT
          break;
        case 0x96:  // LNAMES
          while (pos_ < body_end) m.names.push_back(Name());
          break;
        case 0x98: {  // SEGDEF
          ObjectModule::Segment s;
          s.acbp = Byte();
          // An absolute segment carries a frame number and an offset here, three bytes that must
          // be passed over before the length can be read.
          if ((s.acbp >> 5) == 0) pos_ += 3;  // absolute frame
          s.length = Word();
          // The 16-bit length field cannot express 65536, so this bit stands for it and replaces
          // the value just read.
          if (s.acbp & 0x02) s.length = 65536;
          s.name = NameAt(Index(), m);
          s.class_name = NameAt(Index(), m);
          Index();  // overlay
          m.segments.push_back(s);
          break;
        }
        case 0x9A: ++m.groups; break;
        case 0x8C: ++m.externals; break;
        case 0x90: {  // PUBDEF
          Index();    // group
          const unsigned segment = Index();
          // Without a base segment, a frame word comes before the names. Left unread, its first
          // byte would be taken for a name's length.
          if (segment == 0) pos_ += 2;
          while (pos_ < body_end) {
            ObjectModule::Public p;
            p.name = Name();
            p.segment = segment;
            p.offset = Word();
            Index();  // type
            m.publics.push_back(p);
          }
          break;
        }
        case 0xA0: {  // LEDATA
          // The reader keeps a single code image, so data for a second segment would overwrite the
          // first one's.
          if (Index() != 1) throw std::runtime_error("data for another segment");
          data_offset = Word();
          // The record has no count of its own: the data is whatever lies between the offset and
          // the checksum. With a length of 10, one byte of index, two of offset and one of
          // checksum leave 6 bytes of data.
          const std::size_t count = body_end - pos_;
          // The image is enlarged but not shrunk, so records may come in any order and a later one
          // may overwrite part of an earlier one.
          if (m.code.size() < data_offset + count) m.code.resize(data_offset + count);
          std::copy(bytes_.begin() + pos_, bytes_.begin() + body_end, m.code.begin() + data_offset);
          pos_ = body_end;
          break;
        }
        case 0x9C:  // FIXUPP
          while (pos_ < body_end) ReadFixup(m, data_offset);
          break;
        case 0x8A:  // MODEND
          m.ended = true;
          break;
        default: throw std::runtime_error("unexpected record type " + std::to_string(type));
      }
      // Steps over the checksum, and over the whole body of records that are just counted or
      // ignored.
      pos_ = end;
    }
    // Catches a file cut off exactly between two records, and an empty one, which no other check
    // would notice.
    if (!m.ended) throw std::runtime_error("no MODEND record");
    return m;
  }

 private:
  // Reads one subrecord, either a thread or a fixup, and leaves pos_ at the next. Misjudging an
  // optional field would make the rest of the record be read out of step.
  void ReadFixup(ObjectModule& m, uint16_t data_offset) {
    const uint8_t first = Byte();
    // Threads are read just to get past them. A fixup that refers to one is refused below, so
    // their contents need not be kept.
    if (!(first & 0x80)) {  // a thread: method and datum for later fixups
      const unsigned method = (first >> 2) & 7;
      if (method < 4) Index();
      return;
    }
    ObjectModule::Fixup f;
    // The two bytes form one big-endian word, unlike the other words of the module. For C4h 12h it
    // is C412h: bit 14 says segment-relative, the kind is 1 and the location 12h, which after a
    // data record at 400h becomes 412h.
    const unsigned locat = first << 8 | Byte();
    f.segment_relative = locat & 0x4000;
    f.kind = (locat >> 10) & 15;
    f.location = static_cast<uint16_t>(data_offset + (locat & 0x3FF));
    // For example, 54h gives frame method 5 and target method 0, with bit 2 set for no
    // displacement. No frame index follows in that case, just the target's index.
    const uint8_t fixdat = Byte();
    f.frame_method = (fixdat >> 4) & 7;
    f.target_method = fixdat & 3;
    if ((fixdat & 0x80) || (fixdat & 0x08)) throw std::runtime_error("fixup by thread");
    // Frame methods 0 to 2 name a segment, group or external by index; the others carry no index
    // here.
    if (f.frame_method < 3) Index();
    f.target = Index();
    // With this bit clear, a displacement would follow. Refusing it means the value to add to is
    // the one stored in the code itself, as the tests below assume.
    if (!(fixdat & 0x04)) throw std::runtime_error("fixup with a displacement");
    m.fixups.push_back(f);
  }

  uint8_t Byte() {
    if (pos_ >= bytes_.size()) throw std::runtime_error("unexpected end of module");
    return bytes_[pos_++];
  }
  // The low byte is read in a statement of its own, because the order of two Byte() calls within
  // one expression is not fixed.
  uint16_t Word() {
    const uint8_t lo = Byte();
    return static_cast<uint16_t>(lo | Byte() << 8);
  }
  // Values below 80h take one byte; larger ones take two, high part first with the top bit as a
  // mark. So 81h 05h is 105h, or 261.
  unsigned Index() {
    const uint8_t b = Byte();
    return (b & 0x80) ? ((b & 0x7F) << 8 | Byte()) : b;
  }
  std::string Name() {
    const uint8_t n = Byte();
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(Byte()));
    return s;
  }
  // Indexes count from 1, hence the subtraction. Index 0 means no name and is refused like one
  // past the end.
  static std::string NameAt(unsigned index, const ObjectModule& m) {
    if (index == 0 || index > m.names.size()) throw std::runtime_error("bad name index");
    return m.names[index - 1];
  }

  std::vector<uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// If the file cannot be opened, the expectation records the path and execution goes on with no
// bytes. Read() then throws for the lack of a MODEND record, which ends the test.
ObjectModule LoadModule() {
  std::ifstream in(MUSICDRV_OBJ_PATH, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << MUSICDRV_OBJ_PATH;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  return OmfReader(std::move(bytes)).Read();
}

const std::set<std::string> kOperations = {"SOUND",     "NOSOUND",    "OPENMUSIC", "CLOSEMUSIC",
                                           "SETMUSIC",  "SIZEMUSIC",  "RUNMUSIC",  "WHEREMUSIC",
                                           "HALTMUSIC", "TIMECOUNTER"};

TEST(LinkableObject, OneCodeSegmentPublishingTheTenOperations) {
  const ObjectModule m = LoadModule();
  ASSERT_EQ(m.segments.size(), 1u);
  EXPECT_EQ(m.segments[0].name, "CODE");
  EXPECT_EQ(m.segments[0].class_name, "CODE");
  EXPECT_EQ(m.segments[0].acbp & 1, 0) << "a 16-bit segment";
  EXPECT_EQ((m.segments[0].acbp >> 2) & 7, 2) << "public, so it joins the host's code";
  // Equal sizes mean the data records reach to the end of the segment, with no uninitialized tail
  // that a linker would have to provide.
  EXPECT_EQ(m.segments[0].length, m.code.size());
  EXPECT_EQ(m.externals, 0) << "the driver needs nothing from its host";
  EXPECT_EQ(m.groups, 0);
  std::set<std::string> published;
  for (const auto& p : m.publics) {
    published.insert(p.name);
    EXPECT_EQ(p.segment, 1u) << p.name;
  }
  // Comparing whole sets makes a missing name and an additional one fail alike, whatever their
  // order in the module.
  EXPECT_EQ(published, kOperations);
  // Offsets within its own segment only: no segment fixups, so the code
  // runs wherever it lands, a .COM program included.
  ASSERT_FALSE(m.fixups.empty());
  for (const auto& f : m.fixups) {
    EXPECT_TRUE(f.segment_relative);
    EXPECT_EQ(f.kind, 1u) << "a 16-bit offset";
    EXPECT_EQ(f.target_method, 0u);
    EXPECT_EQ(f.target, 1u) << "into its own segment";
  }
}

// The stub was located at a fixed address and the object starts at 0, so words named by a fixup
// must differ by exactly that base and all other bytes must be equal.
TEST(LinkableObject, SameCodeAsTheStubButForAddresses) {
  const ObjectModule m = LoadModule();
  const auto& stub = musicdrv::kPlayerStub;
  constexpr uint16_t kStubBase = 0x103;  // the driver follows the stub's jump
  ASSERT_LE(3 + m.code.size(), stub.size());
  // The jump's displacement counts from the end of its three bytes. A value equal to the driver's
  // size therefore lands on the first byte after the driver, at index 3 + size.
  EXPECT_EQ(stub[1] | stub[2] << 8, static_cast<int>(m.code.size()))
      << "the stub's main routine follows the driver directly";
  std::set<uint16_t> relocated;
  for (const auto& f : m.fixups) {
    relocated.insert(f.location);
    // A fixup covers a word, so both of its bytes are left out of the plain comparison below.
    relocated.insert(static_cast<uint16_t>(f.location + 1));
    const uint16_t in_object =
        static_cast<uint16_t>(m.code[f.location] | m.code[f.location + 1] << 8);
    const uint16_t in_stub =
        static_cast<uint16_t>(stub[3 + f.location] | stub[4 + f.location] << 8);
    // An address stored as 0050h in the object has to be 0153h in the stub. The cast makes the sum
    // wrap at 16 bits as an 8086 offset does.
    EXPECT_EQ(in_stub, static_cast<uint16_t>(in_object + kStubBase)) << "at " << f.location;
  }
  for (std::size_t i = 0; i < m.code.size(); ++i) {
    if (relocated.count(static_cast<uint16_t>(i))) continue;
    ASSERT_EQ(stub[3 + i], m.code[i]) << "byte " << i;
  }
}

// ---------------------------------------------------------------- linked and called

// The module placed at an odd offset of a segment, as a linker may put it,
// called by a host program.
class LinkedDriver {
 public:
  static constexpr uint16_t kSegment = 0x2000;
  static constexpr uint16_t kBase = 0x1235;

  // Does a linker's work: adds the base to each word named by a fixup, then loads the code and
  // moves the published offsets by the same base. A stored 0050h becomes 1285h, written as 85h
  // 12h.
  LinkedDriver() {
    ObjectModule m = LoadModule();
    for (const auto& f : m.fixups) {
      const uint16_t v =
          static_cast<uint16_t>((m.code[f.location] | m.code[f.location + 1] << 8) + kBase);
      m.code[f.location] = static_cast<uint8_t>(v);
      m.code[f.location + 1] = static_cast<uint8_t>(v >> 8);
    }
    pc_.Write(kSegment, kBase, m.code);
    for (const auto& p : m.publics) entries_[p.name] = static_cast<uint16_t>(kBase + p.offset);
    // The values differ from one another, so a register that is lost or swapped shows up in
    // Call(). DS and SS also differ from the code segment, so the driver cannot count on finding
    // its data through them.
    caller_.ss = 0x3000;
    caller_.sp = 0xFFF0;
    caller_.ds = 0x7777;
    caller_.es = 0x6666;
    caller_.bx = 0x1111;
    caller_.cx = 0x2222;
    caller_.dx = 0x3333;
    caller_.si = 0x4444;
    caller_.di = 0x5555;
    caller_.bp = 0x6789;
  }

  RealModePc& pc() { return pc_; }

  // The result: AX, or DX:AX for TimeCounter. Checks the calling convention.
  uint32_t Call(const std::string& name, std::vector<uint16_t> args = {}) {
    // The time limit turns a routine that hangs into a failed expectation instead of an endless
    // test. An unknown name throws from at().
    const Registers r =
        pc_.FarCall(kSegment, entries_.at(name), args, caller_, pc_.machine().Now() + 5'000'000);
    EXPECT_EQ(pc_.last_end(), RealModePc::End::kReturned) << name << ": " << pc_.fault();
    // The stack pointer must be back where it was before the arguments were pushed, so the callee
    // pops them.
    EXPECT_EQ(r.sp, caller_.sp) << name << " must remove its arguments";
    EXPECT_EQ(r.ss, caller_.ss) << name;
    EXPECT_EQ(r.ds, caller_.ds) << name << " must keep the host's DS";
    EXPECT_EQ(r.es, caller_.es) << name;
    EXPECT_EQ(r.bx, caller_.bx) << name;
    EXPECT_EQ(r.cx, caller_.cx) << name;
    EXPECT_EQ(r.si, caller_.si) << name;
    EXPECT_EQ(r.di, caller_.di) << name;
    EXPECT_EQ(r.bp, caller_.bp) << name;
    EXPECT_EQ(r.flags & 0x0600, caller_.flags & 0x0600) << name << ": IF and DF as they were";
    // This returns before the DX check because DX carries the high half of the result here. For
    // the other operations DX must be preserved.
    if (name == "TIMECOUNTER") return uint32_t{r.dx} << 16 | r.ax;
    EXPECT_EQ(r.dx, caller_.dx) << name;
    return r.ax;
  }

 private:
  RealModePc pc_;
  std::map<std::string, uint16_t> entries_;
  Registers caller_;
};

// kPortB is the host itself writing port 61h.
enum class Op {
  kOpen,
  kClose,
  kSelect,
  kSelectBad,
  kSize,
  kRun,
  kWhere,
  kHalt,
  kTime,
  kWaitTicks,
  kWaitEnd,
  kSound,
  kNosound,
  kPortB
};
// The meaning of a and b depends on op: first and last note for kRun, a count for kWaitTicks, a
// frequency for kSound and a port value for kPortB. The remaining operations ignore both.
struct Step {
  Op op;
  int16_t a = 0, b = 0;
};

struct ScriptRun {
  std::vector<PortWrite> writes;
  std::vector<uint32_t> results;  // of SizeMusic, WhereMusic, TimeCounter
  uint8_t port_b = 0;
};

constexpr uint16_t kImageSegment = 0x4000;
constexpr uint16_t kImageOffset = 0x0007;
// Leaves 4FFAh bytes for the good image before the bad one starts. Both offsets are odd, so the
// driver meets unaligned images.
constexpr uint16_t kBadImageOffset = 0x5001;

struct TickCount {
  platform::Vector inner;
  uint64_t* ticks;
};
// Counts before passing the interrupt on, so that port writes made while handling a tick carry
// that tick's number.
void Counted(void* context) {
  auto& c = *static_cast<TickCount*>(context);
  ++*c.ticks;
  c.inner.entry(c.inner.context);
}

// Plays the script on the C++ driver to obtain the reference. Time is stepped by hand, one fast
// tick at a time, and the trace labels each port write with the tick it fell in.
ScriptRun RunCpp(const std::vector<Step>& steps, const std::vector<uint8_t>& image,
                 const std::vector<uint8_t>& bad) {
  using namespace musicdrv;
  platform::Machine m(platform::TimeMode::Stepped);
  ScriptRun run;
  uint64_t ticks = 0;
  // The timer vector will hold a pointer to this object, so it has to live as long as the machine
  // can deliver interrupts.
  TickCount counter{{}, &ticks};
  m.set_port_trace([&](uint64_t clock, uint16_t port, uint8_t value) {
    run.writes.push_back({ticks, port, value, clock});
  });
  Driver d(m);
  for (const Step& s : steps) {
    // Puts each step just after a new tick. The waiting steps advance time themselves and would
    // otherwise gain an extra tick.
    if (d.state.IsOpen && s.op != Op::kWaitTicks && s.op != Op::kWaitEnd) m.Elapse(kFastDivisor);
    switch (s.op) {
      case Op::kOpen:
        // A second kOpen is skipped here, since hooking again would make the counter its own inner
        // handler and recurse without end. The 8086 side does make the second call, which must
        // therefore have no visible effect.
        if (!d.state.IsOpen) {
          OpenMusic(d);
          counter.inner = m.GetVector(platform::vec::kTimer);
          m.SetVector(platform::vec::kTimer, {&Counted, &counter});
        }
        break;
      case Op::kClose: CloseMusic(d); break;
      case Op::kSelect: SetMusic(d, image.data()); break;
      case Op::kSelectBad: SetMusic(d, bad.data()); break;
      // Narrowed to what AX can hold, so that a negative size would not be widened to 32 bits and
      // differ from the other side.
      case Op::kSize: run.results.push_back(static_cast<uint16_t>(SizeMusic(d))); break;
      case Op::kRun: RunMusic(d, s.a, s.b); break;
      case Op::kWhere: run.results.push_back(WhereMusic(d)); break;
      case Op::kHalt: HaltMusic(d); break;
      case Op::kTime: run.results.push_back(TimeCounter(d)); break;
      case Op::kWaitTicks:
        for (const uint64_t until = ticks + s.a; ticks < until;) m.Elapse(kFastDivisor);
        break;
      case Op::kWaitEnd:
        while (WhereMusic(d) != 0) m.Elapse(kFastDivisor);
        break;
      case Op::kSound: Sound(d, static_cast<uint16_t>(s.a)); break;
      case Op::kNosound: Nosound(d); break;
      case Op::kPortB: m.Out(platform::port::kPortB, static_cast<uint8_t>(s.a)); break;
    }
  }
  // The trace refers to locals of this function, so it is detached before they go away.
  m.set_port_trace(nullptr);
  run.port_b = m.port_b();
  return run;
}

// Plays the same script through far calls into the linked module. Time passes here as the emulated
// code runs, so waiting means calling WHEREMUSIC repeatedly.
ScriptRun Run8086(const std::vector<Step>& steps, const std::vector<uint8_t>& image,
                  const std::vector<uint8_t>& bad) {
  LinkedDriver drv;
  RealModePc& pc = drv.pc();
  pc.Write(kImageSegment, kImageOffset, image);
  pc.Write(kImageSegment, kBadImageOffset, bad);
  ScriptRun run;
  // The emulator's tick count is not zero at the take-over. Subtracting this base lets wait
  // lengths count from the same point as in RunCpp; until it is set, ticks() gives 0.
  std::optional<uint64_t> base;  // the tick of the take-over
  auto ticks = [&] { return base ? pc.ticks() - *base : 0; };
  bool open = false;
  for (const Step& s : steps) {
    // A failed expectation in Call() does not stop the script by itself. Without this check, and
    // those in the waiting loops, a broken driver could keep the loops going forever.
    if (testing::Test::HasFailure()) break;
    if (open && s.op != Op::kWaitTicks && s.op != Op::kWaitEnd) {
      for (const uint64_t now = ticks(); ticks() == now && !testing::Test::HasFailure();)
        drv.Call("WHEREMUSIC");
    }
    switch (s.op) {
      case Op::kOpen:
        drv.Call("OPENMUSIC");
        // The take-over shows as the first write of this mode to the timer. Since base is set just
        // once, a second kOpen does not move the origin.
        for (const PortWrite& w : pc.writes())
          if (!base && w.port == platform::port::kPitMode && w.value == 0x36) base = w.tick;
        open = true;
        break;
      case Op::kClose:
        drv.Call("CLOSEMUSIC");
        open = false;
        break;
      case Op::kSelect: drv.Call("SETMUSIC", {kImageSegment, kImageOffset}); break;
      case Op::kSelectBad: drv.Call("SETMUSIC", {kImageSegment, kBadImageOffset}); break;
      case Op::kSize: run.results.push_back(drv.Call("SIZEMUSIC")); break;
      case Op::kRun:
        drv.Call("RUNMUSIC", {static_cast<uint16_t>(s.a), static_cast<uint16_t>(s.b)});
        break;
      case Op::kWhere: run.results.push_back(drv.Call("WHEREMUSIC")); break;
      case Op::kHalt: drv.Call("HALTMUSIC"); break;
      case Op::kTime: run.results.push_back(drv.Call("TIMECOUNTER")); break;
      case Op::kWaitTicks:
        // The host busies itself with the driver while time passes.
        for (const uint64_t until = ticks() + s.a; ticks() < until && !testing::Test::HasFailure();)
          drv.Call("WHEREMUSIC");
        break;
      case Op::kWaitEnd:
        while (drv.Call("WHEREMUSIC") != 0 && !testing::Test::HasFailure()) {
        }
        break;
      case Op::kSound: drv.Call("SOUND", {static_cast<uint16_t>(s.a)}); break;
      case Op::kNosound: drv.Call("NOSOUND"); break;
      // Goes straight to the machine's port without running any 8086 code, the counterpart of the
      // direct m.Out in RunCpp.
      case Op::kPortB: pc.machine().Out(platform::port::kPortB, static_cast<uint8_t>(s.a)); break;
    }
  }
  run.writes = pc.writes();
  run.port_b = pc.machine().port_b();
  return run;
}

// While the driver is open, the host does one step a fast tick, each just
// after the tick, so that both drivers see each call in the same tick.
struct Script {
  std::string name;
  std::vector<uint8_t> image;
  std::vector<Step> steps;
  // Found by GoogleTest when it prints a parameter, so a failure shows the script's name instead
  // of its contents.
  friend void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }
};

// Varies articulation, timbre and the last field from note to note so that one pass covers many
// combinations. The scripts rely on there being ten notes: 1 to 10 is the whole melody, while 12
// to 10, 9 to 100 and -1 to 2 go beyond it.
std::vector<uint8_t> TenNotes() {
  return Image(120, {{2, kNonLegato, kPure, 30, kFaster},
                     {2, kLegato, kTrembling, 31, kFaster},
                     {2, kStaccato, kPure, 32, kSlower},
                     {2, kGlissando, kTremolo, 33, kFaster},
                     {2, kNonLegato, kHoarse, 34, kFaster},
                     {2, kLegato, kPure, 35},
                     {2, kNonLegato, kPure, 36, kSlowerAlt},
                     {2, kGlissando, kPure, 37},
                     {2, kNonLegato, kTrembling, 0},
                     {2, kLegato, kPure, 39, kFaster}});
}

// Each script must close what it opens, and its steps run in order against both drivers. Results
// are compared by position, so kSize, kWhere and kTime each add one entry on both sides.
std::vector<Script> Scripts() {
  using enum Op;
  return {
      {"PlaysAMelodyToItsEnd",
       TenNotes(),
       {{kOpen},
        {kSelect},
        {kSize},
        {kRun, 1, 10},
        {kWaitEnd},
        {kWhere},
        {kTime},
        {kClose},
        {kClose}}},
      {"RangesTheChecksDoNotCover",
       TenNotes(),
       {{kOpen},
        {kOpen},
        {kSelect},
        {kRun, 5, 3},
        {kWaitTicks, 50},
        {kWhere},
        {kRun, 12, 10},
        {kWaitEnd},
        {kRun, 0, 2},
        {kWaitEnd},
        {kRun, 9, 100},
        {kWaitEnd},
        {kRun, -1, 2},
        {kWaitTicks, 20},
        {kWhere},
        {kRun, 6, 7},
        {kWaitEnd},
        {kTime},
        {kClose}}},
      {"HaltRestartAndTheTempoAfter",
       TenNotes(),
       {{kOpen},
        {kSelect},
        {kRun, 1, 10},
        {kWaitTicks, 700},
        {kHalt},
        {kWhere},
        {kHalt},
        {kWaitTicks, 300},
        {kTime},
        {kRun, 2, 3},
        {kWaitTicks, 100},
        {kRun, 4, 4},
        {kWaitEnd},
        {kWhere},
        {kTime},
        {kClose}}},
      {"SelectingABadImageWhilePlaying",
       TenNotes(),
       {{kOpen},
        {kWaitTicks, 600},
        {kTime},
        {kSelect},
        {kRun, 1, 10},
        {kWaitTicks, 200},
        {kSelectBad},
        {kSize},
        {kWhere},
        {kRun, 1, 3},
        {kWaitTicks, 600},
        {kTime},
        {kSelect},
        {kSize},
        {kClose}}},
      {"CloseLeavesTheNoteSounding",
       TenNotes(),
       {{kOpen}, {kSelect}, {kRun, 1, 10}, {kWaitTicks, 100}, {kClose}}},
      {"SoundAndNosound",
       TenNotes(),
       {{kOpen},
        {kSound, 440},
        {kSound, 19},
        {kSound, 18},
        {kNosound},
        {kSound, 2637},
        {kSound, -1},  // 65535 Hz
        {kSound, 73},
        {kNosound},
        {kPortB, 0x02},  // either gate bit on: the divisor alone changes
        {kSound, 440},
        {kPortB, 0x01},
        {kSound, 523},
        {kNosound},
        {kClose}}},
  };
}

TEST(LinkedDriver, TheTimerRoutineLeavesTheHostsRegistersAsTheyWere) {
  LinkedDriver drv;
  RealModePc& pc = drv.pc();
  const std::vector<uint8_t> image = TenNotes();
  pc.Write(kImageSegment, kImageOffset, image);
  drv.Call("OPENMUSIC");
  drv.Call("SETMUSIC", {kImageSegment, kImageOffset});
  drv.Call("RUNMUSIC", {1, 10});
  // The host spins with every register and flag holding something while
  // the melody plays and the old handler is called in between.
  constexpr uint16_t kSpin = 0x0100;
  // The jump goes to itself, so IP has the same value between any two instructions and can be
  // compared afterwards like the other registers.
  const uint8_t spin[] = {0xEB, 0xFE};  // jmp $
  pc.Write(kImageSegment, kSpin, spin);
  Registers host;
  host.ax = 0xA1A2;
  host.bx = 0xB1B2;
  host.cx = 0xC1C2;
  host.dx = 0xD1D2;
  host.si = 0x5152;
  host.di = 0xD5D6;
  host.bp = 0xB5B6;
  host.sp = 0xFFF0;
  host.ds = 0x7171;
  host.es = 0x6161;
  host.ss = 0x3000;
  host.cs = kImageSegment;
  host.ip = kSpin;
  host.flags = 0x0ED7;  // OF DF IF SF ZF AF PF CF and the fixed bit
  pc.WriteRegisters(host);
  const uint64_t before = pc.ticks();
  // The loop has no exit, so reaching the time limit is the expected end. The tick check below
  // allows ten fewer than 3000 for where the run starts and stops.
  EXPECT_EQ(pc.Run(pc.machine().Now() + 3000 * musicdrv::kFastDivisor), RealModePc::End::kTimeLimit)
      << pc.fault();
  EXPECT_GE(pc.ticks() - before, 2990u);
  const Registers after = pc.ReadRegisters();
  EXPECT_EQ(after.ax, host.ax);
  EXPECT_EQ(after.bx, host.bx);
  EXPECT_EQ(after.cx, host.cx);
  EXPECT_EQ(after.dx, host.dx);
  EXPECT_EQ(after.si, host.si);
  EXPECT_EQ(after.di, host.di);
  EXPECT_EQ(after.bp, host.bp);
  EXPECT_EQ(after.sp, host.sp);
  EXPECT_EQ(after.ds, host.ds);
  EXPECT_EQ(after.es, host.es);
  EXPECT_EQ(after.ss, host.ss);
  EXPECT_EQ(after.cs, host.cs);
  EXPECT_EQ(after.ip, host.ip);
  // The mask also covers the trap flag, which was clear at the start and must still be clear.
  EXPECT_EQ(after.flags & 0x0FD7, host.flags & 0x0FD7);
  // Shows that the registers survived while the timer routine had notes to play, not just while it
  // was idle.
  EXPECT_NE(drv.Call("WHEREMUSIC"), 0u) << "the melody should still be playing";
}

class LinkedDriverCalls : public testing::TestWithParam<Script> {};

// The C++ driver runs first and sets the expectation. Results, port writes and the final state of
// port 61h must all agree, the last because it decides whether the speaker is left on.
TEST_P(LinkedDriverCalls, AsTheCppDriverDoes) {
  const Script& s = GetParam();
  std::vector<uint8_t> bad = s.image;
  bad[5] ^= 0x20;  // a signature that differs in one letter's case
  const ScriptRun reference = RunCpp(s.steps, s.image, bad);
  const ScriptRun run = Run8086(s.steps, s.image, bad);
  EXPECT_EQ(run.results, reference.results) << "SizeMusic, WhereMusic, TimeCounter in turn";
  EXPECT_TRUE(SameWrites(run.writes, reference.writes));
  EXPECT_EQ(run.port_b, reference.port_b);
}

INSTANTIATE_TEST_SUITE_P(Scripts, LinkedDriverCalls, testing::ValuesIn(Scripts()),
                         [](const testing::TestParamInfo<Script>& info) {
                           // Used as part of the test's name, so script names must be unique and
                           // made of letters, digits or underscores.
                           return info.param.name;
                         });

}  // namespace
}  // namespace stubtest
