// The browser side of the web host: what the page's script calls, and the
// two hosts it runs the editor under, live (the audio clock) or scripted
// (machine time, for the tests).
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "program.h"
#include "shell.h"
#include "sim.h"
#include "spool_printer.h"
#include "web_host.h"

namespace web_host {

namespace {

using Clock = std::chrono::steady_clock;
using platform::Machine;
using platform::VideoMemory;

constexpr const char* kDrive = "/c";  // drive C:, kept in IndexedDB by the page
constexpr auto kFrame = std::chrono::microseconds(16667);
// The browser gets its turn at least this often while the editor is busy.
constexpr auto kLongestRun = std::chrono::milliseconds(8);

// ---------------------------------------------------------------- the page's side

// clang-format off
EM_JS(double, js_now_samples, (), { return Module.sonatrix.nowSamples(); });
EM_JS(void, js_post_samples, (const int16_t* samples, int count, double first), {
  Module.sonatrix.postSamples(HEAP16.subarray(samples >> 1, (samples >> 1) + count), first);
});
EM_JS(void, js_present, (const uint8_t* rgba, int bytes), {
  Module.sonatrix.present(HEAPU8.subarray(rgba, rgba + bytes));
});
EM_JS(void, js_shot, (const char* name), { Module.sonatrix.shot(UTF8ToString(name)); });
EM_JS(void, js_program_ended, (int code), { Module.sonatrix.programEnded(code); });
EM_ASYNC_JS(void, js_wait, (int ms), { await Module.sonatrix.wait(ms); });
// clang-format on

// ---------------------------------------------------------------- context

// What the page's calls reach: the one context pointer of this host, set
// while an editor runs (the page's events come in through C functions that
// can carry no pointer of their own).
struct Context {
  Machine* machine = nullptr;
  Program* program = nullptr;   // the live editor, between start-up and its end
  std::vector<uint8_t> shared;  // a checked melody waiting for the main loop
  bool load_shared = false;
  bool input = false;  // host input came since the last poll
  std::string text;    // the last melody handed to the page
  int buttons = 0;
  int host_x = 0, host_y = 0;  // the browser's pointer, in picture pixels
};
Context* g_context = nullptr;

struct Screen {
  std::vector<uint8_t> rgb =
      std::vector<uint8_t>(std::size_t{VideoMemory::kWidth} * VideoMemory::kHeight * 3);
  std::vector<uint8_t> rgba =
      std::vector<uint8_t>(std::size_t{VideoMemory::kWidth} * VideoMemory::kHeight * 4);
  uint64_t shown = UINT64_MAX;

  void Present(Machine& m) {
    shown = m.video().generation.load(std::memory_order_relaxed);
    platform::RenderShownPage(m.video(), rgb.data());
    for (std::size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
      rgba[j] = rgb[i];
      rgba[j + 1] = rgb[i + 1];
      rgba[j + 2] = rgb[i + 2];
      rgba[j + 3] = 255;
    }
    js_present(rgba.data(), static_cast<int>(rgba.size()));
  }
  bool Dirty(Machine& m) const {
    return m.video().generation.load(std::memory_order_relaxed) != shown;
  }
};

// The speaker's finished samples go to the page, numbered from the first.
// True when any of them is not silence.
bool DrainSound(Machine& m, std::vector<int16_t>& scratch, bool flush = false) {
  platform::Speaker& s = m.speaker();
  if (flush)
    s.Flush(static_cast<double>(m.device_clock()));
  else
    s.RenderTo(static_cast<double>(m.device_clock()));
  const uint64_t first = s.samples_made() - s.pending();
  scratch.clear();
  s.TakeSamples(scratch);
  if (scratch.empty()) return false;
  js_post_samples(scratch.data(), static_cast<int>(scratch.size()), static_cast<double>(first));
  return std::any_of(scratch.begin(), scratch.end(), [](int16_t v) { return v != 0; });
}

// ---------------------------------------------------------------- live

// Machine time follows the page's audio clock, as the desktop's follows the
// sound card: at each poll the devices are brought to where the sound being
// played stands, plus a lead, and the samples made on the way go out. The
// program's thread rests in the browser whenever machine time has caught up.
class LiveHost : public platform::Host {
 public:
  explicit LiveHost(Context& c) : c_(c) {}

  void OnPoll(Machine& m, platform::PollKind) override {
    const bool input = c_.input;
    c_.input = false;
    // Time passes for the devices only where the program lets interrupts in,
    // as the desktop's audio thread waits for them.
    if (!m.InterruptsEnabled()) return;
    // A melody playing between its notes is silent but not idle, and the
    // sound of a note dies away after the speaker is off.
    const bool busy = SpeakerOn(m) || sounded_ || (c_.program && c_.program->driver.state.Playing);
    int ms = pacer_.WaitMs(caught_up_, busy, input);
    const auto now = Clock::now();
    if (ms > 0 && screen_.Dirty(m)) Present(m, now, true);
    if (ms > 0 || now - last_yield_ >= kLongestRun) {
      // Rest no longer than the audio clock needs to reach machine time.
      if (ms == 1) ms = RestMs(m, busy);
      js_wait(ms);
      last_yield_ = Clock::now();
    }
    const double lead = busy ? kSoundingLead : kIdleLead;
    const uint64_t target = ClocksForSamples(js_now_samples() + lead);
    {
      platform::InterruptsOff off(m);
      m.AdvanceTo(target);
      sounded_ = DrainSound(m, scratch_);
    }
    caught_up_ = m.device_clock() >= target;
    Present(m, Clock::now(), false);
  }

  // The browser's pointer cannot be moved. Where the program puts its own,
  // the browser's takes it back at its next move, but for the editor's
  // cursor mode, which counts the pointer's movements from its centre.
  void WarpPointer(Machine& m, int x, int y) override {
    if (c_.program && c_.program->mouse.CursorMode)
      m.MouseHostWarped(c_.host_x, c_.host_y);
    else
      m.MouseHostWarped(x, y);
  }

 private:
  static bool SpeakerOn(Machine& m) {
    return (m.port_b() & (platform::kTimer2Gate | platform::kSpeakerData)) ==
           (platform::kTimer2Gate | platform::kSpeakerData);
  }

  // While sound plays, half the lead is kept: the audio clock moves in
  // bursts of blocks, and the page's thread may be late.
  int RestMs(Machine& m, bool busy) const {
    const double keep = busy ? kSoundingLead / 2 : kIdleLead;
    const double ahead = static_cast<double>(m.device_clock()) * kSampleRate / platform::kPitHz -
                         js_now_samples() - keep;
    return ahead <= 0 ? 0 : static_cast<int>(ahead * 1000 / kSampleRate) + 1;
  }

  void Present(Machine& m, Clock::time_point now, bool force) {
    if (!screen_.Dirty(m) || (!force && now - last_present_ < kFrame)) return;
    screen_.Present(m);
    last_present_ = now;
  }

  Context& c_;
  Pacer pacer_;
  Screen screen_;
  std::vector<int16_t> scratch_;
  bool caught_up_ = false;
  bool sounded_ = false;
  Clock::time_point last_yield_{};
  Clock::time_point last_present_{};
};

void ServeShared(Context& c, Program& p) {
  if (!c.load_shared) return;
  c.load_shared = false;
  // Taken by the main loop as it takes a key, so the load is one step of
  // the undo history like any other.
  p.machine.PostRequest({platform::HostRequest::kLoadMelodyBytes, {}, std::move(c.shared)});
  c.shared.clear();
}

// ---------------------------------------------------------------- scripted

// Runs a key script in machine time exactly as the sim host does, with the
// screen and the sound going through the page's own paths.
class ScriptHost : public platform::Host {
 public:
  explicit ScriptHost(sim::Script script) : script_(std::move(script)) {}

  void OnPoll(Machine& m, platform::PollKind) override {
    if (next_ >= script_.events.size()) return;
    const uint64_t due = script_.events[next_].clock;
    if (m.Now() < due) m.AdvanceTo(std::min(m.Now() + sim::kPollCostClocks, due));
    DrainSound(m, scratch_);
    while (next_ < script_.events.size() && script_.events[next_].clock <= m.Now()) {
      const sim::Event& e = script_.events[next_++];
      Run(m, e);
    }
  }

  void Finish(Machine& m) { DrainSound(m, scratch_, true); }

 private:
  void Run(Machine& m, const sim::Event& e) {
    switch (e.action) {
      case sim::Action::Press: platform::PressKey(m, e.key); break;
      case sim::Action::Release: platform::ReleaseKey(m, e.key); break;
      case sim::Action::MouseMove: m.MouseHostMove(e.x, e.y); break;
      case sim::Action::MouseButtons: m.MouseHostButtons(e.buttons); break;
      case sim::Action::Shot:
        screen_.Present(m);
        js_shot(e.file.c_str());
        break;
      case sim::Action::End: m.EndProgram(0);
    }
  }

  sim::Script script_;
  std::size_t next_ = 0;
  Screen screen_;
  std::vector<int16_t> scratch_;
};

void SetUpMachine(Machine& m, printer::SpoolPrinter& printer, bool mono) {
  // Emscripten starts with a umask of 777, which would make every new file
  // unreadable; a Unix login's is 022.
  ::umask(022);
  m.set_dos_root(kDrive);
  m.set_printer(&printer);
  m.LoadMouseDriver();
  if (mono) m.SetBdaWord(platform::bda::kEquipment, m.BdaWord(platform::bda::kEquipment) | 0x30);
}

}  // namespace

}  // namespace web_host

// ---------------------------------------------------------------- what the page calls

using web_host::Context;
using web_host::g_context;

extern "C" {

// Runs the editor for the user until it quits; returns its exit code.
EMSCRIPTEN_KEEPALIVE int web_run_live() {
  Context c;
  // Realtime: the host alone moves the devices' time, to the audio clock.
  platform::Machine machine(platform::TimeMode::Realtime);
  printer::SpoolPrinter printer(web_host::kDrive);
  web_host::SetUpMachine(machine, printer, false);
  web_host::LiveHost host(c);
  machine.set_host(&host);
  c.machine = &machine;
  g_context = &c;
  // EditorMain's loop, with a shared melody served between passes, where
  // no dialog is open.
  const int code = platform::RunProgram(machine, [&] {
    auto* program = new Program(machine);
    machine.AddExitHook([program, &c] {
      c.program = nullptr;
      delete program;
    });
    shell::StartUp(*program);
    c.program = program;
    for (;;) {
      web_host::ServeShared(c, *program);
      shell::RunPass(*program);
    }
  });
  machine.set_host(nullptr);
  g_context = nullptr;
  web_host::js_program_ended(code);
  return code;
}

// Runs a key script in machine time; 0, or 2 for a bad script (the message
// then in web_text).
EMSCRIPTEN_KEEPALIVE int web_run_script(const char* text, int mono) {
  sim::Script script;
  std::string error;
  if (!sim::ParseScript(text, script, error)) {
    std::fprintf(stderr, "sonatrix: script %s\n", error.c_str());
    return 2;
  }
  platform::Machine machine(platform::TimeMode::Stepped);
  printer::SpoolPrinter printer(web_host::kDrive);
  web_host::SetUpMachine(machine, printer, mono != 0);
  web_host::ScriptHost host(std::move(script));
  machine.set_host(&host);
  const int code = platform::RunProgram(machine, [&] { shell::EditorMain(machine); });
  machine.set_host(nullptr);
  host.Finish(machine);
  return code;
}

// A browser key by KeyboardEvent.code; 1 when it is a PC key.
EMSCRIPTEN_KEEPALIVE int web_key(const char* code, int down) {
  const auto key = web_host::PcKeyFor(code);
  if (!key) return 0;
  if (!g_context) return 1;
  if (down)
    platform::PressKey(*g_context->machine, *key);
  else
    platform::ReleaseKey(*g_context->machine, *key);
  g_context->input = true;
  return 1;
}

// The pointer over the picture, in picture pixels, and the buttons (1 left,
// 2 right).
EMSCRIPTEN_KEEPALIVE void web_mouse(int x, int y, int buttons) {
  if (!g_context) return;
  g_context->host_x = x;
  g_context->host_y = y;
  g_context->machine->MouseHostMove(x, y);
  if (buttons != g_context->buttons) {
    g_context->buttons = buttons;
    g_context->machine->MouseHostButtons(static_cast<uint8_t>(buttons));
  }
  g_context->input = true;
}

// The current melody as base64url of its file; empty when there is none.
EMSCRIPTEN_KEEPALIVE const char* web_share() {
  if (!g_context || !g_context->program) return "";
  g_context->text = web_host::Base64UrlEncode(web_host::MelodyFileBytes(*g_context->program));
  return g_context->text.c_str();
}

// A shared melody (base64url of its file) for the editor to load at its next
// pass. Returns "" when it is on its way, or what is wrong with it.
EMSCRIPTEN_KEEPALIVE const char* web_open_shared(const char* text) {
  std::vector<uint8_t> bytes;
  if (!web_host::Base64UrlDecode(text, bytes))
    return "Ссылка повреждена: в ней нет мелодии. Текущая мелодия не изменилась.";
  std::string why;
  if (!web_host::CheckMelodyFile(bytes, why))
    return "Ссылка не открыта: это не файл мелодии. Текущая мелодия не изменилась.";
  if (!g_context) return "Редактор не запущен.";
  g_context->shared = std::move(bytes);
  g_context->load_shared = true;
  g_context->input = true;
  return "";
}

// Whether a file's bytes are a melody the editor would load ("" if so).
EMSCRIPTEN_KEEPALIVE const char* web_check_melody(const uint8_t* bytes, int size) {
  std::string why;
  if (web_host::CheckMelodyFile({bytes, static_cast<std::size_t>(size)}, why)) return "";
  return "это не файл мелодии";
}

}  // extern "C"
