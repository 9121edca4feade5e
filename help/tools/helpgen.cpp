// Turns the help text, written in UTF-8 with "= " before each page title,
// into the CP866 bytes the editor carries: CR LF after every line, 01h before
// a title, and 01h CR LF as the end mark.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cp866.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: helpgen HELP.TXT OUT.cpp\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "helpgen: cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<unsigned char> out;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool title = line.rfind("= ", 0) == 0;
    if (title) {
      out.push_back(0x01);
      line = line.substr(2);
    }
    model::Text t;
    try {
      t = model::Cp866(line);
    } catch (const char* why) {
      std::fprintf(stderr, "helpgen: %s:%d: %s\n", argv[1], number, why);
      return 2;
    }
    if (t.length > 50) {
      std::fprintf(stderr, "helpgen: %s:%d: longer than 50 characters\n", argv[1], number);
      return 2;
    }
    for (int i = 0; i < t.length; ++i) out.push_back(t.at(static_cast<std::size_t>(i)));
    out.push_back(0x0D);
    out.push_back(0x0A);
  }
  out.insert(out.end(), {0x01, 0x0D, 0x0A});
  std::ofstream cpp(argv[2], std::ios::binary);
  cpp << "// Generated from the help text; do not edit.\n#include \"help.h\"\n\n"
      << "namespace help {\nconst std::array<uint8_t, " << out.size() << "> kHelpTextData = {";
  for (std::size_t i = 0; i < out.size(); ++i)
    cpp << (i % 16 ? " " : "\n    ") << int(out[i]) << ",";
  cpp << "\n};\nconst std::span<const uint8_t> HelpText{kHelpTextData};\n}  // namespace help\n";
  return cpp ? 0 : 2;
}
