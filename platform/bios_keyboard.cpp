#include "platform.h"

namespace platform {

void Machine::BiosKeyboardHandler(void* self) {
  auto& m = *static_cast<Machine*>(self);
  (void)m.In(port::kKeyboardData);
  m.Out(port::kPicCommand, kEoiNonSpecific);
}

}  // namespace platform
