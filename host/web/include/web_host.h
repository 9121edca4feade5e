// The browser's host: the editor compiled to WebAssembly, its picture on a
// canvas, keys by physical position, the speaker through Web Audio and
// drive C: in the browser's storage. The parts below need no browser, so
// they are declared here and tested natively.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

struct Program;

namespace web_host {

// ---------------------------------------------------------------- keyboard

struct KeyMapping {
  std::string_view code;  // KeyboardEvent.code
  platform::KeyCode key;
};

std::span<const KeyMapping> KeyTable();
// The PC key at the browser key's position, if the PC keyboard has one.
std::optional<platform::KeyCode> PcKeyFor(std::string_view code);

// ---------------------------------------------------------------- melodies in links

// The current melody as a melody file's bytes; empty when there are no notes.
std::vector<uint8_t> MelodyFileBytes(const Program& p);
// Whether `bytes` is a melody file the editor would load; if not, `why`
// says so in the program's words (UTF-8, to go inside a sentence).
bool CheckMelodyFile(std::span<const uint8_t> bytes, std::string& why);
// Loads a checked melody file's bytes as F3 would, after the editor's own
// question about unsaved changes. False when the user kept the current one.
bool LoadMelodyBytes(Program& p, std::span<const uint8_t> bytes);

// base64url without padding, as the page's address carries it.
std::string Base64UrlEncode(std::span<const uint8_t> bytes);
// False on a character outside the alphabet or a length no encoding has.
bool Base64UrlDecode(std::string_view text, std::vector<uint8_t>& out);

// ---------------------------------------------------------------- pacing

// Samples per second of the speaker and of the page's audio context.
inline constexpr int kSampleRate = 48000;
inline constexpr int kQuantum = 128;  // Web Audio renders in blocks of this many frames
// How far machine time runs ahead of the audio clock, in samples: one block
// while the speaker is silent, so a key's note starts in the next block;
// more while it sounds, so the page's own work does not break the sound.
inline constexpr int kIdleLead = kQuantum;
inline constexpr int kSoundingLead = 12 * kQuantum;

// Decides how long the program's thread rests at a poll point.
struct Pacer {
  // Empty polls in a row before a silent program counts as idle.
  static constexpr int kSpinRun = 64;
  static constexpr int kIdleWaitMs = 250;
  int run = 0;
  // ms to rest (0: only give the browser its turn): `caught_up` when machine
  // time has reached the audio clock's target, `sounding` while the speaker
  // or a melody plays. Input always ends a rest at once.
  int WaitMs(bool caught_up, bool sounding, bool input);
};

// PIT clocks of machine time at `samples` samples of audio.
uint64_t ClocksForSamples(double samples);

}  // namespace web_host
