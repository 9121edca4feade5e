// The editor program: start-up, the main loop and shutdown.
#pragma once

#include "platform.h"

struct Program;

namespace shell {

// The program's entry, as DOS would start it. Never returns: the program
// ends through Machine::EndProgram.
[[noreturn]] void EditorMain(platform::Machine& machine);

// The pieces of EditorMain, for tests that drive the editor pass by pass.
void StartUp(Program& p);
void RunPass(Program& p);
// F10: offers to save, gives the machine back and ends the program; returns
// only when the user cancels.
void QuitEditor(Program& p);

}  // namespace shell
