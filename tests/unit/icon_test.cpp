// Window icons from RGBA pixels, and the compiled-in default icon.
#include "assets/icon.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pane::assets {
namespace {

TEST(Icon, RejectsBadPixelCounts) {
  EXPECT_TRUE(Icon::from_rgba(std::vector<std::uint8_t>(4096), 32, 32).ok());
  EXPECT_FALSE(Icon::from_rgba(std::vector<std::uint8_t>(4095), 32, 32).ok());
  EXPECT_FALSE(Icon::from_rgba(std::vector<std::uint8_t>(4100), 32, 32).ok());
  EXPECT_FALSE(Icon::from_rgba(std::vector<std::uint8_t>(4096), 16, 16).ok());
  // The compiled-in icon: transparent corners, some soft edges.
  const auto rgba = default_icon_rgba();
  ASSERT_EQ(rgba.size(), 4096u);
  EXPECT_EQ(static_cast<unsigned char>(rgba[3]), 0);
  bool soft = false;
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    const auto a = static_cast<unsigned char>(rgba[i]);
    soft = soft || (a > 0 && a < 255);
  }
  EXPECT_TRUE(soft);
}

}  // namespace
}  // namespace pane::assets
