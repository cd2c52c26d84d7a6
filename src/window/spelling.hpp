// Spell checking in the web view, for the languages of the user's locale.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace pane::window {

// The spell-checking candidates among locale names in the order of
// g_get_language_names(): "C" and "POSIX" go, codesets and modifiers are
// cut ("de_DE.UTF-8@euro" → "de_DE"), each name once.
std::vector<std::string> spelling_candidates(const char* const* locale_names);

// Turns spell checking on for the candidates of the user's locale that have
// a dictionary on this machine, and gives them; with none, spell checking
// stays off and nothing is reported.
std::vector<std::string> enable_spelling(WebKitWebContext* context);

}  // namespace pane::window
