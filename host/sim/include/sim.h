// The headless host: virtual time, scripted input, screenshots, sound and
// port traces. The same script always gives the same bytes out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform.h"
#include "wav_writer.h"

namespace sim {

// ---- script

enum class Action {
  Press,
  Release,
  MouseMove,
  MouseButtons,
  Shot,
  End,
};

struct Event {
  uint64_t clock = 0;  // machine time in PIT clocks
  Action action = Action::End;
  platform::KeyCode key{};
  int x = 0, y = 0;     // MouseMove
  uint8_t buttons = 0;  // MouseButtons: the new button state
  std::string file;     // Shot
  int line = 0;         // script line it came from
};

struct Script {
  std::vector<Event> events;  // in time order, auto-repeats included, End last
};

// Parses a script. On a fault returns false and sets `error` to
// "LINE: message".
bool ParseScript(const std::string& text, Script& script, std::string& error);

uint64_t MsToClocks(uint64_t ms);

// ---- the host

// Machine time one poll of the program costs: ~100 us, fine enough to follow
// a melody note by note, coarse enough to run far faster than real time.
inline constexpr uint64_t kPollCostClocks = 120;

class SimHost : public platform::Host {
 public:
  SimHost(Script script, std::string wav_path);
  void OnPoll(platform::Machine& machine, platform::PollKind kind) override;
  // Renders and writes out what sound is left; call once after the run.
  bool Finish(platform::Machine& machine, std::string& error);
  const std::string& failure() const { return failure_; }

 private:
  void Run(platform::Machine& machine, const Event& e);
  void DrainSound(platform::Machine& machine);

  Script script_;
  std::size_t next_ = 0;
  std::string wav_path_;
  wav::WavWriter wav_;
  std::vector<int16_t> scratch_;
  std::string failure_;
};

// Plays a script timed from the machine's present while `pass` (one pass of
// the program's loop) runs over and over; returns once the script has
// played out, or the program ended. Each probe runs when its moment (ms from
// now) has come. Returns false, with `error` set, for a bad script.
struct Probe {
  uint64_t ms;
  std::function<void()> look;
};
bool Drive(platform::Machine& machine, const std::string& script, const std::function<void()>& pass,
           std::string& error, std::vector<Probe> probes = {});

struct Options {
  std::string dir;  // root of C:, default the current directory
  std::string wav;
  std::string trace;
  bool mono = false;
  bool no_mouse = false;  // run as on a PC without a mouse driver
  std::string script_path;
};

// The tool: parses arguments, runs the editor under the script. Returns the
// process exit code; messages go to stderr.
int Main(int argc, char** argv);

}  // namespace sim
