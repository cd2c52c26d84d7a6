// The application context: everything compiled in, assembled once.
#include <gtest/gtest.h>

#include "program/context.hpp"

namespace pane::program {
namespace {

std::shared_ptr<const assets::AssetTable> empty_table() {
  static const assets::AssetTable table{{}, {}, {}, {}};
  return std::shared_ptr<const assets::AssetTable>(&table, [](const assets::AssetTable*) {});
}

TEST(Context, AssemblesIconAndPattern) {
  auto made = make_context(empty_table());
  ASSERT_TRUE(made.ok());
  const AppContext& ctx = *made;
  ASSERT_TRUE(ctx.default_window_icon);
  EXPECT_EQ(ctx.default_window_icon->rgba.size(), 4096u);
  ASSERT_TRUE(ctx.shell_scope.open_pattern);
  // The shell module's `open` is tested against this pattern (shell_open_test).
  EXPECT_EQ(ctx.shell_scope.open_pattern->pattern(), kShellOpenPattern);
}

TEST(Context, BadVersionOrPatternFailsWithTheStepsError) {
  for (const char* version : {"1.0", "1.0.9.1", "01.0.9"}) {
    auto made = make_context(empty_table(), {version, kShellOpenPattern});
    ASSERT_FALSE(made.ok()) << version;
    // Made by the version reader, not by the context.
    EXPECT_EQ(source_file_name(made.error().where), "src/support/semver.cpp") << version;
  }
  auto made = make_context(empty_table(), {"", "^((mailto:\\w+)"});
  ASSERT_FALSE(made.ok());
  EXPECT_NE(made.error().message.find("Regex"), std::string::npos);
}

}  // namespace
}  // namespace pane::program
