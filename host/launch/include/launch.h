// How a host starts the editor from a command line and takes files given
// to it later (dropped on the window): which directory is drive C: and
// which DOS name reaches the file. Drive C: is a wall: a file beneath it is
// named as DOS would name it, a file elsewhere is refused, never reached.
#pragma once

#include <filesystem>
#include <string>

#include "platform.h"

namespace launch {

// The DOS name (C:-relative, backslashes, upper case) by which `dos`
// reaches `file`, or "" with `error` saying why there is none.
std::string DosNameFor(const platform::DosFiles& dos, const std::filesystem::path& file,
                       std::string& error);

struct Start {
  std::filesystem::path root;  // drive C:
  std::string dos_name;        // the melody to load first, or ""
};

// A command line's --dir DIR and FILE (either may be empty): drive C: is
// DIR, else FILE's directory, else the current directory. False, with
// `error`, when DIR is no directory or FILE cannot be reached from it.
bool PlanStart(const std::string& dir, const std::string& file, Start& start, std::string& error);

// Sets drive C: and asks the editor to load the file, as F3 would.
void Apply(platform::Machine& machine, const Start& start);

// A file given to the running editor: asks it to load the file, as F3 with
// the name typed would (the question about unsaved changes first). False,
// with `error`, for a file drive C: cannot reach; nothing is asked then.
bool GiveFile(platform::Machine& machine, const std::filesystem::path& file, std::string& error);

}  // namespace launch
