/*
 * Replays a parsed script on a machine in virtual time. While events remain, each poll by the
 * program lets SimHost move the clock at most one step towards the next event, collect the
 * speaker's samples and run what is due; the End event stops the program. Main wraps this as a
 * command-line tool that can record sound and port writes, while Drive runs a caller's own loop
 * under a script, with probes called at set moments. After a recorded run Finish must be called to
 * fetch the last sound and complete the file.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "launch.h"
#include "png_writer.h"
#include "shell.h"
#include "sim.h"
#include "sonatrix_version.h"
#include "spool_printer.h"

namespace sim {

SimHost::SimHost(Script script, std::string wav_path)
    : script_(std::move(script)), wav_path_(std::move(wav_path)) {}

// Without a recording the samples are still taken, and dropped, so that they do not pile up in the
// speaker. The sound file is opened on the first call, because its rate comes from the machine,
// which the constructor does not have.
void SimHost::DrainSound(platform::Machine& machine) {
  if (wav_path_.empty()) {
    scratch_.clear();
    machine.speaker().TakeSamples(scratch_);
    return;
  }
  if (!wav_.is_open()) {
    std::string error;
    if (!wav_.Open(wav_path_, machine.speaker().rate(), error)) {
      failure_ = error;
      machine.EndProgram(3);
    }
  }
  scratch_.clear();
  machine.speaker().RenderTo(static_cast<double>(machine.device_clock()));
  machine.speaker().TakeSamples(scratch_);
  wav_.Append(scratch_);
}

void SimHost::Run(platform::Machine& machine, const Event& e) {
  switch (e.action) {
    case Action::Press: platform::PressKey(machine, e.key); break;
    case Action::Release: platform::ReleaseKey(machine, e.key); break;
    case Action::MouseMove: machine.MouseHostMove(e.x, e.y); break;
    case Action::MouseButtons: machine.MouseHostButtons(e.buttons); break;
    case Action::Shot: {
      std::vector<uint8_t> rgb(platform::VideoMemory::kWidth * platform::VideoMemory::kHeight * 3);
      platform::RenderShownPage(machine.video(), rgb.data());
      std::string error;
      if (!png::WritePng(e.file, rgb.data(), platform::VideoMemory::kWidth,
                         platform::VideoMemory::kHeight, error)) {
        failure_ = "line " + std::to_string(e.line) + ": " + error;
        machine.EndProgram(3);
      }
      break;
    }
    case Action::End: machine.EndProgram(0);
  }
}

void SimHost::OnPoll(platform::Machine& machine, platform::PollKind) {
  if (next_ >= script_.events.size()) return;
  const uint64_t due = script_.events[next_].clock;
  // The step is cut short at the event's own clock, so that events are not run late by a coarse
  // step. From 1000 with an event due at 1300, the polls go to 1120, 1240 and 1300.
  if (machine.Now() < due) machine.AdvanceTo(std::min(machine.Now() + kPollCostClocks, due));
  DrainSound(machine);
  while (next_ < script_.events.size() && script_.events[next_].clock <= machine.Now()) {
    // next_ moves on before the event runs, so an event that leaves Run by an exception is not run
    // a second time. Events with the same clock all run in this one poll, in list order.
    const Event& e = script_.events[next_++];
    Run(machine, e);
  }
}

// The order counts: Flush completes the speaker's output, DrainSound writes it, and Close then
// puts the final sizes into the header.
bool SimHost::Finish(platform::Machine& machine, std::string& error) {
  if (!wav_path_.empty()) {
    machine.speaker().Flush(static_cast<double>(machine.device_clock()));
    DrainSound(machine);
    if (!wav_.Close(error)) return false;
  }
  return true;
}

namespace {

// A sim host that also looks at the program at given moments.
class ProbingHost : public platform::Host {
 public:
  using Timed = std::pair<uint64_t, std::function<void()>>;  // machine clock, look
  ProbingHost(Script script, std::vector<Timed> probes)
      : inner_(std::move(script), ""), probes_(std::move(probes)) {}
  // Due probes run before the inner host moves the clock or plays events, so they see what the
  // program made of earlier input. With polls at 1000 and 1120, a probe due at 1050 runs at 1120.
  // A probe due after the script's End never runs.
  void OnPoll(platform::Machine& m, platform::PollKind kind) override {
    while (next_ < probes_.size() && probes_[next_].first <= m.Now()) probes_[next_++].second();
    inner_.OnPoll(m, kind);
  }

 private:
  SimHost inner_;
  std::vector<Timed> probes_;
  std::size_t next_ = 0;
};

}  // namespace

bool Drive(platform::Machine& machine, const std::string& text, const std::function<void()>& pass,
           std::string& error, std::vector<Probe> probes) {
  Script script;
  if (!ParseScript(text, script, error)) return false;
  const uint64_t now = machine.Now();
  // Script times count from 0; shifting them by the present clock lets several scripts follow one
  // another on the same machine.
  for (Event& e : script.events) e.clock += now;
  // Probes are kept in machine time, like the events.
  std::vector<ProbingHost::Timed> timed;
  timed.reserve(probes.size());
  for (Probe& probe : probes) timed.emplace_back(now + MsToClocks(probe.ms), std::move(probe.look));
  std::stable_sort(timed.begin(), timed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  ProbingHost host(std::move(script), std::move(timed));
  machine.set_host(&host);
  try {
    // This loop is left only by an exception. The pass has to poll the machine, or time stands
    // still and the End event is never reached.
    for (;;) pass();
  } catch (const platform::ProgramEnd&) {
  }
  // The host is a local object, so the machine must let go of it before it is destroyed.
  machine.set_host(nullptr);
  return true;
}

namespace {

constexpr const char* kUsage =
    "usage: sonatrix-sim [--dir DIR] [--open FILE] [--wav FILE] [--trace FILE] [--mono]\n"
    "                    [--no-mouse] SCRIPT\n"
    "       sonatrix-sim --help | --version\n";

constexpr const char* kHelp =
    "Runs the Sonatrix melody editor headless, in machine time, under a key script,\n"
    "and ends at the script's end or when the editor quits.\n"
    "\n"
    "  --dir DIR      drive C: is DIR (default: the directory of --open's file, else\n"
    "                 the current directory)\n"
    "  --open FILE    starts with the melody FILE loaded, as sonatrix FILE does\n"
    "  --wav FILE     records the speaker (48 kHz, 16-bit mono)\n"
    "  --trace FILE   writes every port write as CLOCK PORT VALUE\n"
    "  --mono         a monochrome display\n"
    "  --no-mouse     no mouse driver\n"
    "  --help         shows this and exits\n"
    "  --version      shows the version and exits\n"
    "\n"
    "Script lines: wait MS, press KEY, release KEY, tap KEY..., hold KEY MS,\n"
    "type TEXT, mouse X Y, left down|up, right down|up, click left|right,\n"
    "shot FILE.png, # comments. See sonatrix-sim(1).\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

// Exit codes: 2 when the run cannot start, for example on bad arguments or a faulty script;
// otherwise the program's own code. If that is 0 but the trace or the sound cannot be finished, it
// becomes 3.
int Main(int argc, char** argv) {
  Options o;
  std::string open;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument whatever it looks like and moves i past it, so the loop does not
    // read it again as an option.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (options_end || a.empty() || a[0] != '-' || a == "-") {
      if (!o.script_path.empty()) {
        std::fprintf(stderr, "sonatrix-sim: one script only (%s)\n", a.c_str());
        return Usage();
      }
      o.script_path = a;
    } else if (a == "--") {
      options_end = true;
    } else if (a == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs("\n", stdout);
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("sonatrix-sim %s\n", SONATRIX_VERSION);
      return 0;
    } else if (a == "--dir") {
      if (!value(o.dir)) return Usage();
    } else if (a == "--open") {
      if (!value(open)) return Usage();
    } else if (a == "--wav") {
      if (!value(o.wav)) return Usage();
    } else if (a == "--trace") {
      if (!value(o.trace)) return Usage();
    } else if (a == "--mono") {
      o.mono = true;
    } else if (a == "--no-mouse") {
      o.no_mouse = true;
    } else {
      std::fprintf(stderr, "sonatrix-sim: unknown option %s\n", a.c_str());
      return Usage();
    }
  }
  if (o.script_path.empty()) return Usage();

  std::ifstream in(o.script_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sonatrix-sim: cannot read the script %s\n", o.script_path.c_str());
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  Script script;
  std::string error;
  if (!ParseScript(text.str(), script, error)) {
    // The error already starts with its line number, so this prints as FILE:LINE: message.
    std::fprintf(stderr, "sonatrix-sim: %s:%s\n", o.script_path.c_str(), error.c_str());
    return 2;
  }

  launch::Start start;
  if (!launch::PlanStart(o.dir, open, start, error)) {
    std::fprintf(stderr, "sonatrix-sim: %s\n", error.c_str());
    return 2;
  }
  platform::Machine machine(platform::TimeMode::Stepped);
  launch::Apply(machine, start);
  printer::SpoolPrinter printer(machine.dos().root());
  machine.set_printer(&printer);
  if (!o.no_mouse) machine.LoadMouseDriver();
  // In the BIOS equipment word, bits 4 and 5 both set mean a monochrome display. The OR keeps the
  // other bits, and it is done before the program starts.
  if (o.mono)
    machine.SetBdaWord(platform::bda::kEquipment,
                       machine.BdaWord(platform::bda::kEquipment) | 0x30);

  std::FILE* trace = nullptr;
  if (!o.trace.empty()) {
    trace = std::fopen(o.trace.c_str(), "w");
    if (!trace) {
      std::fprintf(stderr, "sonatrix-sim: cannot write %s\n", o.trace.c_str());
      return 2;
    }
    machine.set_port_trace([trace](uint64_t clock, uint16_t port, uint8_t value) {
      std::fprintf(trace, "%llu %x %x\n", static_cast<unsigned long long>(clock), port, value);
    });
  }

  SimHost host(std::move(script), o.wav);
  machine.set_host(&host);
  int code = platform::RunProgram(machine, [&] { shell::EditorMain(machine); });
  machine.set_host(nullptr);
  // The callback writes to the trace file, so it is taken away before the file is closed.
  machine.set_port_trace(nullptr);
  if (trace && std::fclose(trace) != 0) {
    std::fprintf(stderr, "sonatrix-sim: cannot finish %s\n", o.trace.c_str());
    code = code ? code : 3;
  }
  if (!host.Finish(machine, error)) {
    std::fprintf(stderr, "sonatrix-sim: %s\n", error.c_str());
    code = code ? code : 3;
  }
  // A failed shot or sound file has already asked for exit code 3 through EndProgram during the
  // run, so only its message is left to print.
  if (!host.failure().empty()) std::fprintf(stderr, "sonatrix-sim: %s\n", host.failure().c_str());
  return code;
}

}  // namespace sim
