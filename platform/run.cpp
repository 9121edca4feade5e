/*
 * Runs the program, turns a normal return, a ProgramEnd or a std::exception into an exit code, and
 * then runs the machine's exit hooks.
 */
#include <cstdio>
#include <exception>

#include "machine.h"

namespace platform {

int RunProgram(Machine& machine, const std::function<void()>& program) {
  int code = 0;
  try {
    program();
  } catch (const ProgramEnd& end) {
    code = end.exit_code;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "sonatrix: the program stopped on an internal error: %s\n",
                 failure.what());
    code = 1;
  }
  machine.RunExitHooks();
  return code;
}

}  // namespace platform
