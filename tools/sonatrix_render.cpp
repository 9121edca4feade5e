// Renders a melody file, or the melody inside a self-playing .COM, through
// the music driver on the virtual timer into a WAV file, in machine time.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "music_driver.h"
#include "player_stub.h"
#include "sonatrix_version.h"
#include "wav_writer.h"

namespace {

using musicdrv::kPlayerStubSize;
// Bytes before the first note: the length byte 29, 29 signature bytes, the note count at 32 and
// 33, and the tempo at 34. Each note after them takes two bytes.
constexpr std::size_t kHeader = 35;

constexpr const char* kUsage =
    "usage: sonatrix-render [--from N] [--to M] [--trace FILE] INPUT -o OUT.wav\n"
    "       sonatrix-render --help | --version\n";

constexpr const char* kHelp =
    "Plays a Sonatrix melody file (.MUS), or the melody inside a self-playing .COM,\n"
    "through the music driver into a WAV file (48 kHz, 16-bit mono), far faster\n"
    "than real time.\n"
    "\n"
    "  --from N       starts at note N (default 1)\n"
    "  --to M         ends after note M (default the last)\n"
    "  --trace FILE   writes every port write as CLOCK PORT VALUE\n"
    "  -o OUT.wav     the WAV file to write\n"
    "  --help         shows this and exits\n"
    "  --version      shows the version and exits\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The size test comes first, so that neither the length byte nor the 29 bytes compared after it
// are read past the end. A short file simply has no signature.
bool HasSignature(const std::vector<uint8_t>& bytes, std::size_t at) {
  return bytes.size() >= at + 30 && bytes[at] == 29 &&
         std::memcmp(&bytes[at + 1], musicdrv::kSignature, 29) == 0;
}

// Why the driver would refuse the image, or "" when it plays.
std::string Fault(const std::vector<uint8_t>& bytes, std::size_t at) {
  // The tests go from the outside in: this one makes the reads up to at + 34 valid, and keeps the
  // subtraction for held below from wrapping.
  if (bytes.size() < at + kHeader) return "it is shorter than a melody header";
  if (!HasSignature(bytes, at)) return "it does not start with the melody signature";
  // Low byte first, then read as signed: bytes 00 80 become -32768, which the message below turns
  // back into 32768.
  const auto count = static_cast<int16_t>(bytes[at + 32] | bytes[at + 33] << 8);
  if (count == 0) return "its note count is 0";
  if (count < 0)
    return "its note count " + std::to_string(static_cast<uint16_t>(count)) + " is above 32767";
  if (bytes[at + 34] < 20) return "its tempo " + std::to_string(bytes[at + 34]) + " is below 20";
  // An odd last byte is dropped by the division: 7 bytes after the header hold 3 notes. Notes
  // beyond the count are no fault.
  const std::size_t held = (bytes.size() - at - kHeader) / 2;
  if (held < static_cast<std::size_t>(count))
    return "it holds " + std::to_string(held) + " of its " + std::to_string(count) + " notes";
  return "";
}

// Refuses "" and trailing text such as "5a", but sets no range, so a negative number passes. out
// is written even when the result is false.
bool Number(const char* s, long& out) {
  char* end = nullptr;
  out = std::strtol(s, &end, 10);
  return end && *end == 0 && end != s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, trace_path;
  // -1 stands for a --to not given; the note count replaces it once the file has been read, as it
  // does any other negative value.
  long from = 1, to = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs("\n", stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("sonatrix-render %s\n", SONATRIX_VERSION);
      return 0;
    }
    // An option that is the last argument fails the i + 1 test here and falls through to the final
    // branch, which reports the missing value.
    if ((a == "--from" || a == "--to") && i + 1 < argc) {
      if (!Number(argv[++i], a == "--from" ? from : to)) {
        std::fprintf(stderr, "sonatrix-render: %s wants a note number, not %s\n", a.c_str(),
                     argv[i]);
        return Usage();
      }
    } else if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (a == "--trace" && i + 1 < argc) {
      trace_path = argv[++i];
    } else if (!a.empty() && a[0] != '-' && input.empty()) {
      input = a;
    } else {
      // An argument gets here as an unknown option, an option without its value, a second input or
      // an empty string; the last two share the second message.
      if (!a.empty() && a[0] == '-') {
        std::fprintf(stderr, "sonatrix-render: unknown option or missing value: %s\n", a.c_str());
      } else {
        std::fprintf(stderr, "sonatrix-render: one input only (%s)\n", a.c_str());
      }
      return Usage();
    }
  }
  if (input.empty() || output.empty()) return Usage();

  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sonatrix-render: cannot read %s\n", input.c_str());
    return 2;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // A self-playing program carries its melody behind the player.
  const std::size_t at =
      !HasSignature(bytes, 0) && HasSignature(bytes, kPlayerStubSize) ? kPlayerStubSize : 0;
  const std::string fault = Fault(bytes, at);
  if (!fault.empty()) {
    std::fprintf(stderr, "sonatrix-render: %s cannot be played: %s\n", input.c_str(),
                 fault.c_str());
    return 2;
  }
  // Fault has already held this count to 1..32767 and made sure that so many notes are present.
  const auto count = static_cast<int16_t>(bytes[at + 32] | bytes[at + 33] << 8);
  if (to < 0) to = count;

  platform::Machine machine(platform::TimeMode::Stepped);
  std::FILE* trace = nullptr;
  if (!trace_path.empty()) {
    trace = std::fopen(trace_path.c_str(), "w");
    if (!trace) {
      std::fprintf(stderr, "sonatrix-render: cannot write %s\n", trace_path.c_str());
      return 2;
    }
    // The callback keeps its own copy of the FILE pointer, so it must be taken off the machine
    // before the file is closed.
    machine.set_port_trace([trace](uint64_t clock, uint16_t port, uint8_t value) {
      std::fprintf(trace, "%llu %x %x\n", static_cast<unsigned long long>(clock), port, value);
    });
  }
  wav::WavWriter wav;
  std::string error;
  if (!wav.Open(output, machine.speaker().rate(), error)) {
    std::fprintf(stderr, "sonatrix-render: %s\n", error.c_str());
    return 2;
  }

  // The driver gets a pointer into bytes, past the player if there is one, so bytes must stay
  // unchanged during the call. Samples go to the WAV file in the blocks the callback receives.
  musicdrv::RenderMelody(machine, bytes.data() + at, static_cast<int16_t>(from),
                         static_cast<int16_t>(to),
                         [&wav](const std::vector<int16_t>& samples) { wav.Append(samples); });
  machine.set_port_trace(nullptr);
  // Failures from here on exit with 3: the melody was rendered but a file could not be finished.
  // Failures before rendering exit with 2.
  if (trace && std::fclose(trace) != 0) {
    std::fprintf(stderr, "sonatrix-render: cannot finish %s\n", trace_path.c_str());
    return 3;
  }
  if (!wav.Close(error)) {
    std::fprintf(stderr, "sonatrix-render: %s\n", error.c_str());
    return 3;
  }
  return 0;
}
