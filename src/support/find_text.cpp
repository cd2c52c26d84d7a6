/*
 * Works out the find bar's label and the position each step leads to, keeping no state between
 * calls.
 */
#include "support/find_text.hpp"

namespace pane::find_text {

std::string status(unsigned current, unsigned total, bool searching) {
  if (!searching) return {};
  if (total == 0) return "No matches";
  return std::to_string(current) + " of " + std::to_string(total);
}

unsigned step(unsigned current, unsigned total, bool forward) {
  if (total == 0) return 0;
  // An out-of-range position, such as 5 of 3 matches, starts over at 1 or at the last.
  if (current == 0 || current > total) return forward ? 1 : total;
  if (forward) return current == total ? 1 : current + 1;
  return current == 1 ? total : current - 1;
}

}  // namespace pane::find_text
