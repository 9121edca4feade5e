// Seeds for the importers: melodies of every kind as each exporter writes
// them, one folder a format.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "convert.h"

// Builds four melodies by fixed arithmetic and writes each in three formats under the folder named
// by the single argument. A wrong argument count exits with 2; a failed export exits with 1 and
// leaves the files already written.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = argv[1];
  std::vector<convert::Melody> melodies;
  for (int kind = 0; kind < 4; ++kind) {
    convert::Melody m;
    m.tempo = model::TempoTable[static_cast<std::size_t>(kind * 12)];
    for (int i = 0; i < 12 + 8 * kind; ++i) {
      const int code = (i * 5 + kind) % 9, trait = (i / 3) % 4, timbre = (i / 7 + kind) % 4;
      const int pitch = i % 6 == 5 ? 0 : 1 + (i * 13 + kind * 7) % 63;
      const int mark = i % 5 == 2 ? 0x40 : (i % 7 == 4 ? 0xC0 : 0);
      // Code, trait and timbre take bits 0-3, 4-5 and 6-7, and a pitch of at most 63 leaves the
      // top two bits to the mark. For kind 1 and i = 2 that is 2 | 0 | 64 = 0x42 and 34 | 0x40 =
      // 0x62.
      m.notes.push_back({static_cast<uint8_t>(code | trait << 4 | timbre << 6),
                         static_cast<uint8_t>(pitch | mark)});
    }
    melodies.push_back(m);
  }
  const struct {
    const char* name;
    convert::Format format;
  } formats[] = {{"import_midi", convert::Format::kMidi},
                 {"import_rtttl", convert::Format::kRtttl},
                 {"import_play", convert::Format::kPlay}};
  for (const auto& f : formats) {
    std::filesystem::create_directories(dir / f.name);
    for (std::size_t i = 0; i < melodies.size(); ++i) {
      convert::ExportOptions o;
      // Even seeds become type 0 MIDI files, odd ones type 1.
      o.midi_type = static_cast<int>(i % 2);
      const auto bytes = convert::Export(melodies[i], f.format, o);
      if (!bytes.ok()) return 1;
      std::ofstream out(dir / f.name / ("seed" + std::to_string(i)), std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.value().data()),
                static_cast<std::streamsize>(bytes.value().size()));
    }
  }
  return 0;
}
