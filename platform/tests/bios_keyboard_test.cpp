#include <gtest/gtest.h>

#include "platform.h"
