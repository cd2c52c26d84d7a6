// Errors as values: where an error was made travels with it, for
// diagnostics, and stays out of the text that pages see.
#include <gtest/gtest.h>

#include "support/result.hpp"

namespace pane {
namespace {

Result<int> fails() { return Error::of("Io { code: 2 }"); }

Result<int> passes_on() {
  // On success the macro declares value and goes on; on failure it returns the error from
  // passes_on, so the addition below never runs here.
  PANE_TRY_VALUE(const int value, fails());
  return value + 1;
}

Result<void> passes_on_a_step() {
  PANE_TRY(fails());
  return {};
}

TEST(Error, KnowsWhereItWasMadeAndKeepsItOutOfTheDebugText) {
  // Error::of must stay on the line right after this one, since __LINE__ + 1 is the line the error
  // is expected to record.
  const int line = __LINE__ + 1;
  const Error error = Error::of(ErrorKind::UnknownName, "unknown variant `x`", "x");
  EXPECT_TRUE(std::string_view(error.where.file_name()).ends_with("tests/unit/result_test.cpp"));
  EXPECT_EQ(error.where.line(), static_cast<std::uint_least32_t>(line));
  EXPECT_EQ(error.message, "unknown variant `x`");
  EXPECT_EQ(error.diagnostic(),
            "unknown variant `x` (at " + std::string(source_file_name(error.where)) + ":" + std::to_string(line) + ")");
}

TEST(Error, PropagationKeepsThePlaceWhereTheErrorWasMade) {
  const Error made = fails().error();
  for (const Error& passed : {passes_on().error(), passes_on_a_step().error()}) {
    EXPECT_EQ(passed.message, made.message);
    // Both errors come out of fails(), so the line and function name must be those of fails(). An
    // error rebuilt on the way would name passes_on or passes_on_a_step instead.
    EXPECT_EQ(passed.where.line(), made.where.line());
    EXPECT_STREQ(passed.where.function_name(), made.where.function_name());
  }
  auto ok = []() -> Result<int> {
    // The success path unwraps 41, and the lambda returns 41 + 1 = 42.
    PANE_TRY_VALUE(const int value, Result<int>(41));
    return value + 1;
  };
  EXPECT_EQ(ok().value(), 42);
}

}  // namespace
}  // namespace pane
