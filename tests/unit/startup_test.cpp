// The application context and the fatal report.
#include <gtest/gtest.h>

#include "program/context.hpp"
#include "support/fatal.hpp"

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

TEST(ShellOpenPattern, AcceptsFourPrefixesFollowedByAWordCharacterAndMore) {
  auto made = make_context(empty_table());
  const bridge::Regex& re = *made->shell_scope.open_pattern;
  const std::vector<std::pair<std::string, bool>> rows{
      {"https://example.com", true},
      {"http://a.b", true},
      {"mailto:ada@example.com", true},
      {"tel:+123", false},
      {"tel:12", true},
      {"https://é.example", true},
      {"https://日本.jp", true},
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"https://a", false},
      {"https:///x", false},
      {"HTTPS://example.com", false},
      {"mailto:", false},
      {" https://example.com", false},
      {"https://a\n", false},
      {"https://ab\nc", true},
  };
  for (const auto& [target, accepted] : rows) EXPECT_EQ(re.search(target), accepted) << target;
}

TEST(Icon, RejectsBadPixelCounts) {
  EXPECT_TRUE(assets::Icon::from_rgba(std::vector<std::uint8_t>(4096), 32, 32).ok());
  EXPECT_FALSE(assets::Icon::from_rgba(std::vector<std::uint8_t>(4095), 32, 32).ok());
  EXPECT_FALSE(assets::Icon::from_rgba(std::vector<std::uint8_t>(4100), 32, 32).ok());
  EXPECT_FALSE(assets::Icon::from_rgba(std::vector<std::uint8_t>(4096), 16, 16).ok());
  // The compiled-in icon: transparent corners, some soft edges.
  const auto rgba = assets::default_icon_rgba();
  ASSERT_EQ(rgba.size(), 4096u);
  EXPECT_EQ(static_cast<unsigned char>(rgba[3]), 0);
  bool soft = false;
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    const auto a = static_cast<unsigned char>(rgba[i]);
    soft = soft || (a > 0 && a < 255);
  }
  EXPECT_TRUE(soft);
}

TEST(FatalDeathTest, ReportsOneLineAndExits101) {
  EXPECT_EXIT(fatal("failed to generate invoke key", Error::of("Os { code: 38, message: \"x\ny\" }")),
              testing::ExitedWithCode(101),
              "^thread 'main' failed at .*startup_test\\.cpp:[0-9]+:[0-9]+: failed to generate invoke key: "
              "Os \\{ code: 38, message: \"x y\" \\}\n$");
}

}  // namespace
}  // namespace pane::program
