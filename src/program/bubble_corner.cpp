#include "program/bubble_corner.hpp"

namespace pane::program {

namespace {

// How far the pointer is from the bubble's place in a corner, 0 inside it
// and within kBubbleKeepAway; on the left when `left`.
double distance_from(const BubbleRoom& room, bool left, double x, double y) {
  const double x0 = left ? 0 : room.view_width - room.bubble_width;
  const double x1 = left ? room.bubble_width : room.view_width;
  const double y0 = room.view_height - room.bubble_height;
  const double dx = x < x0 ? x0 - x : (x > x1 ? x - x1 : 0);
  const double dy = y < y0 ? y0 - y : 0;
  const double d = dx > dy ? dx : dy;
  return d <= kBubbleKeepAway ? 0 : d;
}

}  // namespace

BubbleCorner bubble_corner(const BubbleRoom& room, double x, double y) {
  const bool start_is_left = !room.right_to_left;
  const double at_start = distance_from(room, start_is_left, x, y);
  if (at_start > 0) return BubbleCorner::BottomStart;
  // The pointer is at the start corner. In a view too narrow for two
  // bubbles it may be near both: the bubble goes where it is farther.
  const double at_end = distance_from(room, !start_is_left, x, y);
  if (at_end > 0) return BubbleCorner::BottomEnd;
  const double mid = room.view_width / 2.0;
  const bool pointer_left = x < mid;
  return pointer_left == start_is_left ? BubbleCorner::BottomEnd : BubbleCorner::BottomStart;
}

}  // namespace pane::program
