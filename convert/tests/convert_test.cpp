#include "convert.h"

#include <gtest/gtest.h>

namespace convert {
namespace {

TEST(Placeholder, Builds) { SUCCEED(); }

}  // namespace
}  // namespace convert
