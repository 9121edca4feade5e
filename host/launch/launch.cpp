/*
 * Works out which directory becomes drive C: and under which DOS name a host file is reached
 * there, then asks the editor to load it. Both ways in, the command line and a file given later,
 * go through DosNameFor, which returns a name only if the drive resolves that name to the very
 * same file. Otherwise it returns an empty string with a message, and no load request is posted.
 */
#include "launch.h"

#include <cctype>
#include <string_view>
#include <system_error>

namespace launch {

namespace fs = std::filesystem;

namespace {

// The characters DOS allows in a name besides letters and digits.
constexpr std::string_view kDosPunctuation = "!#$%&'()-@^_`{}~";

// The range test keeps out the bytes of UTF-8 letters, whatever the locale makes of isalnum.
bool DosChar(unsigned char c) {
  return c < 0x80 &&
         (std::isalnum(c) || kDosPunctuation.find(static_cast<char>(c)) != std::string_view::npos);
}

// NAME or NAME.EXT, 1 to 8 and 1 to 3 characters.
bool DosComponent(const std::string& s) {
  // The split is at the first dot. A second one ends up in the extension and fails the character
  // test: A.B.C gives the extension B.C.
  const auto dot = s.find('.');
  const std::string name = s.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : s.substr(dot + 1);
  if (name.empty() || name.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (const char c : name + ext) {
    if (!DosChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string DosNameFor(const platform::DosFiles& dos, const fs::path& file, std::string& error) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (!fs::exists(status)) {
    error = file.string() + ": no such file";
    return "";
  }
  if (!fs::is_regular_file(status)) {
    error = file.string() + " is not a file";
    return "";
  }
  // Both paths are resolved in full, so a link beneath the root counts by where it leads. An error
  // is carried along by the ec tests, since a later successful call would clear it.
  const fs::path root = fs::canonical(dos.root(), ec);
  const fs::path target = ec ? fs::path() : fs::canonical(file, ec);
  const fs::path rel = ec ? fs::path() : target.lexically_relative(root);
  if (ec || rel.empty() || *rel.begin() == "..") {
    error = file.string() + " is not on drive C: (" + dos.root().string() +
            "): the editor reaches only the files beneath it";
    return "";
  }
  std::string name;
  for (const fs::path& part : rel) {
    if (!DosComponent(part.string())) {
      error = file.string() +
              ": DOS cannot name it; a DOS name has up to 8 letters or digits, a dot and 3 more";
      return "";
    }
    if (!name.empty()) name += '\\';
    name += Upper(part.string());
  }
  // Names are matched without regard to case: another file may answer first.
  fs::path found;
  // The name must lead back to the same file: with two.mus and TWO.MUS side by side, just one of
  // them can pass.
  if (dos.Resolve(name, found, true) != 0 || !fs::equivalent(found, target, ec)) {
    error = file.string() + ": another file on drive C: answers to the name " + name;
    return "";
  }
  return name;
}

bool PlanStart(const std::string& dir, const std::string& file, Start& start, std::string& error) {
  std::error_code ec;
  start = {};
  if (!dir.empty()) {
    if (!fs::is_directory(dir, ec)) {
      error = dir + " is not a directory";
      return false;
    }
    start.root = dir;
  } else if (!file.empty()) {
    // Made absolute first, as a bare file name has no parent directory of its own.
    const fs::path parent = fs::absolute(file, ec).parent_path();
    start.root = parent;
  } else {
    start.root = fs::current_path(ec);
  }
  if (file.empty()) return true;
  const platform::DosFiles dos(start.root);
  start.dos_name = DosNameFor(dos, file, error);
  return !start.dos_name.empty();
}

void Apply(platform::Machine& machine, const Start& start) {
  // The root is set before the request is posted, because the name is relative to it.
  machine.set_dos_root(start.root);
  if (!start.dos_name.empty())
    machine.PostRequest({platform::HostRequest::kLoadMelody, start.dos_name});
}

bool GiveFile(platform::Machine& machine, const fs::path& file, std::string& error) {
  // Judged against the drive as it is set now; the root is not moved to suit the file.
  const std::string name = DosNameFor(machine.dos(), file, error);
  if (name.empty()) return false;
  machine.PostRequest({platform::HostRequest::kLoadMelody, name});
  return true;
}

}  // namespace launch
