// The editor program: start-up, the main loop and shutdown.
#pragma once

#include "platform.h"

namespace shell {

// The program's entry, as DOS would start it. Never returns: the program
// ends through Machine::EndProgram.
[[noreturn]] void EditorMain(platform::Machine& machine);

}  // namespace shell
