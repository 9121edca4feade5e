/*
 * Turns script text into a list of timed events for the host to replay. ParseScript reads line by
 * line into a Builder, whose running time t moves on with waits, holds, taps and clicks; the other
 * commands add events at the present t. After the last line it adds the End event, and AddRepeats
 * then works out the keyboard's auto-repeats and sorts them in. The caller's script is set only
 * when every line has parsed.
 */
#include <algorithm>
#include <charconv>
#include <map>
#include <sstream>

#include "sim.h"

namespace sim {

namespace {

// A PC keyboard repeats the last key held after half a second, about ten
// times a second.
constexpr uint64_t kRepeatDelayMs = 500;
constexpr uint64_t kRepeatEveryMs = 100;
// A tap or click holds for this long and then rests for as long again, so each takes 60 ms of
// script time.
constexpr uint64_t kTapMs = 30;

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The whole word must be a number: "12ms", an empty word and a value too large for long long all
// fail. A minus sign is accepted, so callers that need a time check for n < 0 themselves.
bool Number(const std::string& s, long long& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

struct Builder {
  std::vector<Event> events;
  uint64_t t = 0;
  uint8_t buttons = 0;
  int line = 0;

  void Add(Action a, platform::KeyCode key = {}) {
    Event e;
    e.clock = t;
    e.action = a;
    e.key = key;
    e.line = line;
    events.push_back(e);
  }
  void Tap(platform::KeyCode key) {
    Add(Action::Press, key);
    t += MsToClocks(kTapMs);
    Add(Action::Release, key);
    t += MsToClocks(kTapMs);
  }
  // Events carry the state of both buttons, not the change. With left as 1 and right as 2,
  // pressing left while right is held gives 3, and letting left go gives 2 again.
  void Buttons(uint8_t b) {
    buttons = b;
    Event e;
    e.clock = t;
    e.action = Action::MouseButtons;
    e.buttons = b;
    e.line = line;
    events.push_back(e);
  }
};

// Typematic repeat: the newest key still held repeats until it is released
// or another key goes down.
void AddRepeats(std::vector<Event>& events) {
  std::vector<Event> repeats;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].action != Action::Press) continue;
    const Event& press = events[i];
    // The End event that ParseScript adds beforehand bounds this search. Without it, a key that is
    // never released would keep the repeat loop below running towards UINT64_MAX. Letting go of
    // some other key does not stop the repeat.
    uint64_t stop = UINT64_MAX;
    for (std::size_t j = i + 1; j < events.size(); ++j) {
      const Event& e = events[j];
      if ((e.action == Action::Release && e.key == press.key) || e.action == Action::Press ||
          e.action == Action::End) {
        stop = e.clock;
        break;
      }
    }
    // A key pressed at 0 ms and released at 750 ms repeats at 500, 600 and 700 ms. The test is
    // strict, so no repeat falls on the moment of release.
    for (uint64_t at = press.clock + MsToClocks(kRepeatDelayMs); at < stop;
         at += MsToClocks(kRepeatEveryMs)) {
      Event r = press;
      r.clock = at;
      repeats.push_back(r);
    }
  }
  events.insert(events.end(), repeats.begin(), repeats.end());
  // The sort must be stable: events at one clock keep their script order, such as shift before its
  // letter, and End stays last.
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.clock < b.clock; });
}

}  // namespace

// Adding 500 before the division rounds to the nearest clock instead of down.
uint64_t MsToClocks(uint64_t ms) {
  return (ms * platform::kPitHz + 500) / 1000;
}

bool ParseScript(const std::string& text, Script& script, std::string& error) {
  Builder b;
  std::istringstream in(text);
  std::string raw;
  auto fail = [&](const std::string& message) {
    error = std::to_string(b.line) + ": " + message;
    return false;
  };
  auto key = [&](const std::string& name, platform::KeyCode& out) {
    auto k = platform::KeyByName(name);
    if (!k) return false;
    out = *k;
    return true;
  };
  while (std::getline(in, raw)) {
    ++b.line;
    // Matters for "type", which takes its text from the raw line and would otherwise try to type
    // the carriage return.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const auto first = raw.find_first_not_of(" \t");
    if (first == std::string::npos || raw[first] == '#') continue;
    const auto w = Words(raw);
    const std::string& cmd = w[0];
    long long n = 0;
    platform::KeyCode k;
    if (cmd == "wait") {
      if (w.size() != 2 || !Number(w[1], n) || n < 0) return fail("wait needs a time in ms");
      b.t += MsToClocks(static_cast<uint64_t>(n));
    } else if (cmd == "press" || cmd == "release") {
      if (w.size() != 2) return fail(cmd + " needs one key");
      if (!key(w[1], k)) return fail("unknown key '" + w[1] + "'");
      b.Add(cmd == "press" ? Action::Press : Action::Release, k);
    } else if (cmd == "tap") {
      if (w.size() < 2) return fail("tap needs at least one key");
      std::vector<platform::KeyCode> keys;
      for (std::size_t i = 1; i < w.size(); ++i) {
        if (!key(w[i], k)) return fail("unknown key '" + w[i] + "'");
        keys.push_back(k);
      }
      for (auto kk : keys) b.Tap(kk);
    } else if (cmd == "hold") {
      if (w.size() != 3) return fail("hold needs a key and a time in ms");
      if (!key(w[1], k)) return fail("unknown key '" + w[1] + "'");
      if (!Number(w[2], n) || n < 0) return fail("hold needs a time in ms");
      b.Add(Action::Press, k);
      b.t += MsToClocks(static_cast<uint64_t>(n));
      b.Add(Action::Release, k);
    } else if (cmd == "type") {
      // The text is cut from the raw line, not from the split words, so that its spaces survive.
      // Just one separator is dropped: "type  a" with two spaces types a space and then the
      // letter.
      const auto at = raw.find("type") + 4;
      if (at >= raw.size() || (raw[at] != ' ' && raw[at] != '\t')) return fail("type needs text");
      const std::string textpart = raw.substr(at + 1);
      const auto shift = platform::KeyByName("LShift");
      for (char c : textpart) {
        auto kc = platform::KeyForChar(c);
        if (!kc) return fail(std::string("cannot type '") + c + "'");
        // Shift goes down at the same clock as the letter and comes up after the whole tap, 30 ms
        // after the letter's release.
        if (kc->second) b.Add(Action::Press, *shift);
        b.Tap(kc->first);
        if (kc->second) b.Add(Action::Release, *shift);
      }
    } else if (cmd == "mouse") {
      long long x = 0, y = 0;
      if (w.size() != 3 || !Number(w[1], x) || !Number(w[2], y)) return fail("mouse needs X and Y");
      Event e;
      e.clock = b.t;
      e.action = Action::MouseMove;
      e.x = static_cast<int>(x);
      e.y = static_cast<int>(y);
      e.line = b.line;
      b.events.push_back(e);
    } else if (cmd == "left" || cmd == "right") {
      const uint8_t bit = cmd == "left" ? 1 : 2;
      if (w.size() != 2 || (w[1] != "down" && w[1] != "up")) return fail(cmd + " needs down or up");
      b.Buttons(w[1] == "down" ? (b.buttons | bit) : (b.buttons & ~bit));
    } else if (cmd == "click") {
      if (w.size() != 2 || (w[1] != "left" && w[1] != "right"))
        return fail("click needs left or right");
      const uint8_t bit = w[1] == "left" ? 1 : 2;
      b.Buttons(b.buttons | bit);
      b.t += MsToClocks(kTapMs);
      b.Buttons(b.buttons & ~bit);
      b.t += MsToClocks(kTapMs);
    } else if (cmd == "shot") {
      if (w.size() != 2) return fail("shot needs a file name");
      Event e;
      e.clock = b.t;
      e.action = Action::Shot;
      e.file = w[1];
      e.line = b.line;
      b.events.push_back(e);
    } else {
      return fail("unknown command '" + cmd + "'");
    }
  }
  // End takes the time reached so far, so a closing "wait" keeps the program running that much
  // longer.
  b.Add(Action::End);
  AddRepeats(b.events);
  script.events = std::move(b.events);
  return true;
}

}  // namespace sim
