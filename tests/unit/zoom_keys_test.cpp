// Zoom keys step through fixed levels and stop at the ends; the kept level is
// read back only when it is a sane number, whatever the locale.
#include "program/zoom_keys.hpp"

#include <gtest/gtest.h>

#include <clocale>

namespace pane {
namespace {

TEST(Zoom, StepsThroughTheLevelsAndStopsAtTheEnds) {
  const struct {
    double from, in, out;
  } cases[] = {
      {1.0, 1.1, 0.9},   {1.1, 1.25, 1.0}, {0.3, 0.5, 0.3}, {3.0, 3.0, 2.5}, {1.05, 1.1, 1.0},  // between two steps
      {1.249, 1.5, 1.1},                                                                        // as good as a step
      {0.1, 0.3, 0.3},   {9.0, 3.0, 3.0},                                                       // outside the range
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(zoom_in(c.from), c.in) << c.from;
    EXPECT_DOUBLE_EQ(zoom_out(c.from), c.out) << c.from;
  }
  // Every level comes back by one step in and one out.
  for (double level : kZoomLevels) {
    if (level < kZoomMax) {
      EXPECT_DOUBLE_EQ(zoom_out(zoom_in(level)), level);
    }
  }
}

TEST(Zoom, KeptTextRoundTripsAndRejectsNonsense) {
  for (double level : kZoomLevels) {
    const auto back = parse_zoom(format_zoom(level));
    ASSERT_TRUE(back) << format_zoom(level);
    EXPECT_NEAR(*back, level, 0.005);
  }
  EXPECT_EQ(format_zoom(1.0), "1");
  EXPECT_EQ(format_zoom(1.25), "1.25");
  EXPECT_EQ(parse_zoom(" 1.5\n"), 1.5);
  for (const char* bad : {"", "\n", "abc", "1.5x", "0.1", "3.5", "nan", "inf", "-1", "1,5"}) {
    EXPECT_FALSE(parse_zoom(bad)) << bad;
  }
}

TEST(Zoom, KeptTextIgnoresTheLocalesDecimalComma) {
  // The test set generates this locale (scripts/install-deps.sh test), so
  // its absence is a broken install, not a reason to skip.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_FAIL() << "no de_DE.UTF-8 locale";
  EXPECT_EQ(format_zoom(1.25), "1.25");
  EXPECT_EQ(parse_zoom("1.25"), 1.25);
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace pane
