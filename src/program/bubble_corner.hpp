// Where the bubble that shows a link's target stands: in a bottom corner of
// the page, the one where a line of text starts (left, or right in a
// right-to-left language), unless the pointer comes near it there; then in
// the other bottom corner, so it never hides what the pointer is over.
#pragma once

namespace pane::program {

enum class BubbleCorner { BottomStart, BottomEnd };

struct BubbleRoom {
  int view_width = 0;
  int view_height = 0;
  int bubble_width = 0;
  int bubble_height = 0;
  bool right_to_left = false;
};

// How near the pointer may come to the bubble's place before it moves.
inline constexpr int kBubbleKeepAway = 24;

// The corner for a pointer at (`x`, `y`) in the view, in pixels from its
// top left corner.
BubbleCorner bubble_corner(const BubbleRoom& room, double x, double y);

}  // namespace pane::program
