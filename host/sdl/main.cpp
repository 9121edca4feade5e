#include <SDL.h>  // on some systems SDL supplies the real entry point

#include "sdl_host.h"

int main(int, char**) {
  return sdl_host::Main();
}
