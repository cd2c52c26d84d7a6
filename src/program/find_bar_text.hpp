// The find bar's visible texts, in one place for translation, and the
// count it shows as the user steps through the matches.
#pragma once

#include <string>

namespace pane::find_bar_text {

// The entry's placeholder and name, and the buttons' tooltips, in the
// user's language.
const char* entry_name();
const char* previous();
const char* next();
const char* close();

// "3 of 12" for the third of twelve matches, "No matches" for none, and
// nothing while there is no text to find; in the user's language, the
// count in the form its language gives the total.
std::string status(unsigned current, unsigned total, bool searching);

// The match after (or before) `current` of `total`, counted from 1 and
// wrapping around at either end; 0 when there are none.
unsigned step(unsigned current, unsigned total, bool forward);

}  // namespace pane::find_bar_text
