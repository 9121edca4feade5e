#include <SDL.h>  // on some systems SDL supplies the real entry point

#include "sdl_host.h"

int main(int argc, char** argv) {
  return sdl_host::Main(argc, argv);
}
