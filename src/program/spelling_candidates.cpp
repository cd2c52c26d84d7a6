/*
 * Reduces locale names to distinct language names, each at its first place in the list.
 */
#include "program/spelling_candidates.hpp"

#include <algorithm>
#include <string_view>

namespace pane::program {

std::vector<std::string> spelling_candidates(const char* const* locale_names) {
  std::vector<std::string> out;
  for (const char* const* n = locale_names; n && *n; ++n) {
    std::string_view name(*n);
    name = name.substr(0, name.find_first_of(".@"));
    // Tested after the cut, so "C.UTF-8" has become "C" and is dropped too.
    if (name.empty() || name == "C" || name == "POSIX") continue;
    if (std::find(out.begin(), out.end(), name) == out.end()) out.emplace_back(name);
  }
  return out;
}

}  // namespace pane::program
