#include "platform.h"

namespace platform {

void Machine::BiosKeyboardHandler(void* self) {
  auto& m = *static_cast<Machine*>(self);
  (void)m.In(port::kKeyboardData);
  m.Out(port::kPicCommand, kEoiNonSpecific);
}

}  // namespace platform

namespace platform {
std::optional<KeyCode> KeyByName(std::string_view) { return std::nullopt; }
std::optional<std::pair<KeyCode, bool>> KeyForChar(char) { return std::nullopt; }
void PressKey(Machine&, KeyCode) {}
void ReleaseKey(Machine&, KeyCode) {}
}  // namespace platform
