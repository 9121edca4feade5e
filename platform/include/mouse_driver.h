// The INT 33h mouse driver's state. Its services are Machine's functions.
#pragma once

#include <cstdint>

namespace platform {

// The INT 33h mouse driver. Positions are in driver pixels.
struct MouseDriver {
  bool installed = false;  // a driver is loaded (vector 33h non-zero)
  int x = 0, y = 0;
  int min_x = 0, max_x = 639, min_y = 0, max_y = 349;
  uint8_t buttons = 0;  // bit 0 left, bit 1 right
  uint16_t event_mask = 0;
  void (*handler)(void* context, uint16_t condition, uint8_t buttons, int x, int y) = nullptr;
  void* handler_context = nullptr;
  int mickeys_x = 8, mickeys_y = 16;
};

}  // namespace platform
