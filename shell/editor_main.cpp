#include "shell.h"

namespace shell {

void EditorMain(platform::Machine& machine) {
  for (;;) {
    const uint16_t key = machine.BiosReadKey();
    if (key == 0x4400) machine.EndProgram(0);  // F10
  }
}

}  // namespace shell
