// Which languages spell checking asks for, from the user's locale names.
#pragma once

#include <string>
#include <vector>

namespace pane::program {

// The spell-checking candidates among locale names in the order of
// g_get_language_names(): "C" and "POSIX" go, codesets and modifiers are
// cut ("de_DE.UTF-8@euro" → "de_DE"), each name once.
std::vector<std::string> spelling_candidates(const char* const* locale_names);

}  // namespace pane::program
