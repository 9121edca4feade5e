// A C header: the speaker's tones as frequency and millisecond arrays, for
// boards that play them with tone() and delay().
#include <cctype>
#include <cmath>

#include "internal.h"

namespace convert::internal {

std::vector<uint8_t> WriteCHeader(const Melody& melody, const Timeline& t,
                                  const std::string& name) {
  std::string id;
  for (const char c : name) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  if (id.empty() || std::isdigit(static_cast<unsigned char>(id[0]))) id = "melody_" + id;
  std::string upper;
  for (const char c : id) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each run of ticks at one pitch is one tone; milliseconds are rounded at
  // both ends so that no error piles up.
  std::vector<std::pair<unsigned, long>> tones;
  const auto ms = [](uint64_t clock) { return std::lround(ClockToSeconds(clock) * 1000); };
  for (std::size_t i = 0; i < t.ticks.size();) {
    std::size_t j = i;
    while (j < t.ticks.size() && t.ticks[j].divisor == t.ticks[i].divisor) ++j;
    const uint64_t end = j < t.ticks.size() ? t.ticks[j].clock : t.end;
    const long length = ms(end) - ms(t.ticks[i].clock);
    // A glide that wraps past 0 Hz leaves the speaker above hearing:
    // silence, by ear and for tone().
    unsigned hz = static_cast<unsigned>(std::lround(t.ticks[i].Hz()));
    if (hz > 20000) hz = 0;
    if (length > 0) {
      if (!tones.empty() && tones.back().first == hz)
        tones.back().second += length;
      else
        tones.push_back({hz, length});
    }
    i = j;
  }
  // No array element above what an unsigned short holds.
  std::vector<std::pair<unsigned, long>> split;
  for (auto [hz, length] : tones) {
    while (length > 60000) {
      split.push_back({hz, 60000});
      length -= 60000;
    }
    split.push_back({hz, length});
  }
  std::string out = "/* " + std::to_string(melody.notes.size()) +
                    " notes as the PC speaker plays them: " + std::to_string(split.size()) +
                    " tones, " + std::to_string(ms(t.end)) + " ms. Frequency 0 is silence. */\n";
  out += "#ifndef " + upper + "_H\n#define " + upper + "_H\n\n";
  out += "#define " + upper + "_LENGTH " + std::to_string(split.size()) + "\n\n";
  const auto array = [&](const char* suffix, bool hz) {
    out += "static const unsigned short " + id + suffix + "[" + upper + "_LENGTH] = {";
    for (std::size_t i = 0; i < split.size(); ++i) {
      out += i % 12 == 0 ? "\n    " : " ";
      out += std::to_string(hz ? split[i].first : static_cast<unsigned>(split[i].second));
      if (i + 1 < split.size()) out += ",";
    }
    out += "\n};\n\n";
  };
  array("_hz", true);
  array("_ms", false);
  out +=
      "/* Playing it, e.g. with Arduino's tone() on pin 8:\n"
      "  for (unsigned i = 0; i < " +
      upper +
      "_LENGTH; ++i) {\n"
      "    if (" +
      id +
      "_hz[i] != 0)\n"
      "      tone(8, " +
      id +
      "_hz[i]);\n"
      "    else\n"
      "      noTone(8);\n"
      "    delay(" +
      id +
      "_ms[i]);\n"
      "  }\n"
      "  noTone(8);\n"
      "*/\n\n#endif\n";
  return {out.begin(), out.end()};
}

}  // namespace convert::internal
