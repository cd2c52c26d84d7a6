// The find bar's count as the user steps through the matches.
#include <gtest/gtest.h>

#include "program/find_bar_text.hpp"

namespace pane {
namespace {

TEST(FindText, CountsAndStepsWrapAround) {
  EXPECT_EQ(find_bar_text::status(3, 12, true), "3 of 12");
  EXPECT_EQ(find_bar_text::status(0, 0, true), "No matches");
  EXPECT_EQ(find_bar_text::status(0, 0, false), "");
  const struct {
    unsigned current, total;
    bool forward;
    unsigned next;
  } steps[] = {
      {1, 3, true, 2}, {3, 3, true, 1}, {1, 3, false, 3}, {2, 3, false, 1},
      {1, 1, true, 1}, {0, 3, true, 1}, {0, 3, false, 3}, {2, 0, true, 0},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(find_bar_text::step(s.current, s.total, s.forward), s.next)
        << s.current << " of " << s.total << (s.forward ? " forward" : " back");
  }
}

}  // namespace
}  // namespace pane
