// The fatal report: one line on standard error, then exit status 101.
#include "support/fatal.hpp"

#include <gtest/gtest.h>

namespace pane {
namespace {

TEST(FatalDeathTest, ReportsOneLineAndExits101) {
  EXPECT_EXIT(fatal("failed to generate invoke key", Error::of("Os { code: 38, message: \"x\ny\" }")),
              testing::ExitedWithCode(101),
              "^thread 'main' failed at .*fatal_test\\.cpp:[0-9]+:[0-9]+: failed to generate invoke key: "
              "Os \\{ code: 38, message: \"x y\" \\}\n$");
}

}  // namespace
}  // namespace pane
