// The start page compiled into the shipped executable: the asset table that
// the product links, not a test variant's.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "assets/table.hpp"

namespace pane {
namespace {

TEST(ShippedStartPage, GoesToTheServiceUrlOfThisBuild) {
  const auto page = assets::embedded_table()->get("/index.html");
  ASSERT_TRUE(page);
  // A placeholder left in place would send every user to a relative path.
  EXPECT_EQ(page->find("@PANE_SERVICE_URL@"), std::string::npos);
  static const std::regex navigation(R"re(location\.href\s*=\s*'([^']*)')re");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(*page, m, navigation)) << *page;
  EXPECT_EQ(m[1].str(), PANE_TEST_SERVICE_URL);
  // The only navigation on the page.
  EXPECT_FALSE(std::regex_search(m.suffix().str(), navigation));
}

}  // namespace
}  // namespace pane
