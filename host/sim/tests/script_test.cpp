#include <gtest/gtest.h>

#include "sim.h"
