// What a host gives the machine: time, input, a display's retrace and a
// printer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Machine;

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

// Keyboard and mouse input from the host, kept in the order it came.
struct HostInput {
  enum Kind : uint8_t { kScanCode, kMouseMove, kMouseButtons, kPointerWarped };
  Kind kind = kScanCode;
  uint8_t scan_code = 0;
  int x = 0, y = 0;  // the host's pointer, in driver pixels
  uint8_t buttons = 0;
};

// What a host asks of the program that no key of the PC says: a melody to
// load as F3 would load it, from a file of drive C: (a command line, a file
// dropped on the window) or from a melody file's bytes (a shared link). The
// program takes it when its main loop would take a key.
struct HostRequest {
  enum Kind : uint8_t { kLoadMelody, kLoadMelodyBytes };
  HostRequest(Kind k, std::string name, std::vector<uint8_t> melody = {})
      : kind(k), dos_name(std::move(name)), bytes(std::move(melody)) {}
  Kind kind;
  std::string dos_name;
  std::vector<uint8_t> bytes;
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

}  // namespace platform
