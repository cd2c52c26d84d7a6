// Spell checking in the web view, for the languages of the user's locale.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace pane::window {

// Turns spell checking on for the candidates of the user's locale that have
// a dictionary on this machine, and gives them; with none, spell checking
// stays off and nothing is reported.
std::vector<std::string> enable_spelling(WebKitWebContext* context);

}  // namespace pane::window
