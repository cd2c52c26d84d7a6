// The find bar's visible texts, in one place for translation, and the
// count it shows as the user steps through the matches.
#pragma once

#include <string>

namespace pane::find_text {

inline constexpr char kEntryName[] = "Find in page";
inline constexpr char kPrevious[] = "Previous match (Shift+Enter)";
inline constexpr char kNext[] = "Next match (Enter)";
inline constexpr char kClose[] = "Close (Escape)";

// "3 of 12" for the third of twelve matches, "No matches" for none, and
// nothing while there is no text to find.
std::string status(unsigned current, unsigned total, bool searching);

// The match after (or before) `current` of `total`, counted from 1 and
// wrapping around at either end; 0 when there are none.
unsigned step(unsigned current, unsigned total, bool forward);

}  // namespace pane::find_text
