// Converts melodies between the editor's files and other formats, judged by
// how they sound: sonatrix-convert [options] INPUT OUTPUT.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert.h"
#include "sonatrix_version.h"

namespace {

const char kUsage[] =
    "usage: sonatrix-convert [options] INPUT OUTPUT\n"
    "Formats go by content and extension: .mus, .mid/.midi, .rtttl/.rtx, .bas (PLAY),\n"
    ".com (the melody behind a self-playing program); out also .wav and .h.\n"
    "  --track N       MIDI in: the track to take (from 1); default: most notes\n"
    "  --channel N     MIDI in: the channel to take (1..16); default: most notes\n"
    "  --transpose N   semitones to move the notes read, before they are fitted\n"
    "  --midi-type N   MIDI out: file type 0 or 1 (default 1)\n"
    "  --name TEXT     the ringtone's name, the C header's array names\n"
    "  --help          this text\n"
    "  --version       the program's version\n";

// Returns 2 so that main can end with the call itself. A command line that cannot be used exits
// with 2, a file that cannot be read, converted or written with 1.
int Usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "sonatrix-convert: %s\n", why.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// Takes s only when the whole of it is one decimal number in lo..hi: "12x" stops at the x and ""
// leaves end at s, so both are refused. out is written on success alone, so a refused value leaves
// the option as it was.
bool Number(const char* s, long lo, long hi, int& out) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an error left from before
  // would refuse a good number.
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno != 0 || end == s || *end != 0 || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// "tunes/song.old.mid" gives "song": the cut is at the first dot after the last slash. Without a
// slash npos + 1 wraps to 0 and the whole path counts; without a dot substr runs to the end.
std::string Base(const std::string& path) {
  std::string b = path.substr(path.find_last_of('/') + 1);
  return b.substr(0, b.find('.'));
}

}  // namespace

int main(int argc, char** argv) {
  convert::ImportOptions in_opts;
  convert::ExportOptions out_opts;
  std::vector<std::string> files;
  bool named = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("sonatrix-convert %s\n", SONATRIX_VERSION);
      return 0;
    } else if (a == "--track" || a == "--channel" || a == "--transpose" || a == "--midi-type") {
      if (!has_value) return Usage(a + " needs a number");
      // Moving i past the value here is what lets --transpose take -5: the loop does not meet it
      // again as an option.
      const char* v = argv[++i];
      const bool ok = a == "--track"       ? Number(v, 1, 65535, in_opts.track)
                      : a == "--channel"   ? Number(v, 1, 16, in_opts.channel)
                      : a == "--transpose" ? Number(v, -96, 96, in_opts.transpose)
                                           : Number(v, 0, 1, out_opts.midi_type);
      if (!ok) return Usage(a + " does not take " + v);
    } else if (a == "--name") {
      if (!has_value) return Usage("--name needs a text");
      out_opts.name = argv[++i];
      named = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Usage("give one INPUT and one OUTPUT");
  const std::string& input = files[0];
  const std::string& output = files[1];
  // Settled before the input is opened, so an output name without a known format ends as a usage
  // error with nothing read or written.
  const convert::Format out_format = convert::FormatFromName(output);
  if (out_format == convert::Format::kUnknown)
    return Usage("the output's extension names no format: " + output);
  // Has to wait for the end of the loop, since --name may follow the files. The flag, not an empty
  // name, decides, so --name "" is kept.
  if (!named) out_opts.name = Base(output);

  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sonatrix-convert: cannot read %s: %s\n", input.c_str(),
                 std::strerror(errno));
    return 1;
  }
  // The extra parentheses keep this from being parsed as a function declaration; {} is the
  // end-of-stream iterator.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  const convert::Format in_format = convert::DetectFormat(bytes, input);
  const convert::Result<convert::Imported> melody = convert::Import(bytes, in_format, in_opts);
  if (!melody.ok()) {
    std::fprintf(stderr, "sonatrix-convert: %s: %s\n", input.c_str(),
                 melody.error().Text().c_str());
    return 1;
  }
  const convert::Result<std::vector<uint8_t>> out =
      convert::Export(melody.value().melody, out_format, out_opts);
  if (!out.ok()) {
    std::fprintf(stderr, "sonatrix-convert: %s: %s\n", output.c_str(), out.error().message.c_str());
    return 1;
  }
  // The old file is replaced only by a complete new one.
  const std::string temp = output + ".part";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f && std::fwrite(out.value().data(), 1, out.value().size(), f) == out.value().size();
  // Buffered bytes may reach the disk only at fclose, so a full disk can show here first. The
  // result must be known before the rename below.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok || std::rename(temp.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "sonatrix-convert: cannot write %s: %s\n", output.c_str(),
                 std::strerror(errno));
    std::remove(temp.c_str());
    return 1;
  }
  std::printf("%s: %s\n", input.c_str(), melody.value().report.Text().c_str());
  return 0;
}
