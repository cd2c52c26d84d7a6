// Where the link bubble stands: at the bottom corner where lines start,
// never under the pointer.
#include "program/bubble_corner.hpp"

#include <gtest/gtest.h>

namespace pane::program {
namespace {

TEST(LinkBubble, StandsAtTheStartCornerUnlessThePointerIsNearIt) {
  struct Case {
    bool right_to_left;
    double x;
    double y;
    BubbleCorner expected;
  };
  // An 800 × 600 view with a 300 × 24 bubble: at the bottom left, it covers
  // x 0..300, y 576..600 (bottom right in a right-to-left language).
  const Case cases[] = {
      {false, 400, 300, BubbleCorner::BottomStart},                                             // far away
      {false, 150, 590, BubbleCorner::BottomEnd},                                               // over it
      {false, 150, 560, BubbleCorner::BottomEnd},                                               // just above it
      {false, 320, 590, BubbleCorner::BottomEnd},                                               // just beside it
      {false, 150, 540, BubbleCorner::BottomStart},                                             // well above it
      {false, 700, 590, BubbleCorner::BottomStart},                                             // at the other corner
      {true, 400, 300, BubbleCorner::BottomStart},  {true, 650, 590, BubbleCorner::BottomEnd},  // over it, mirrored
      {true, 150, 590, BubbleCorner::BottomStart},
  };
  for (const Case& c : cases) {
    const BubbleRoom room{.view_width = 800,
                          .view_height = 600,
                          .bubble_width = 300,
                          .bubble_height = 24,
                          .right_to_left = c.right_to_left};
    EXPECT_EQ(bubble_corner(room, c.x, c.y), c.expected) << c.right_to_left << " " << c.x << "," << c.y;
  }
}

TEST(LinkBubble, InAViewTooNarrowForTwoItGoesWhereThePointerIsNot) {
  // Each corner's place reaches past the middle.
  const BubbleRoom room{.view_width = 400, .view_height = 300, .bubble_width = 300, .bubble_height = 24};
  EXPECT_EQ(bubble_corner(room, 150, 290), BubbleCorner::BottomEnd);
  EXPECT_EQ(bubble_corner(room, 250, 290), BubbleCorner::BottomStart);
  BubbleRoom mirrored = room;
  mirrored.right_to_left = true;
  EXPECT_EQ(bubble_corner(mirrored, 250, 290), BubbleCorner::BottomEnd);
  EXPECT_EQ(bubble_corner(mirrored, 150, 290), BubbleCorner::BottomStart);
}

}  // namespace
}  // namespace pane::program
