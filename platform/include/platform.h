// The virtual PC, all of it: each device and service has its own header
// (see platform/README.md); this one includes them all.
#pragma once

#include "dos_files.h"
#include "facts.h"
#include "host.h"
#include "keys.h"
#include "machine.h"
#include "mouse_driver.h"
#include "pic.h"
#include "pit.h"
#include "speaker.h"
#include "video.h"
