#include "window/spelling.hpp"

#include <algorithm>
#include <string_view>

namespace pane::window {

std::vector<std::string> spelling_candidates(const char* const* locale_names) {
  std::vector<std::string> out;
  for (const char* const* n = locale_names; n && *n; ++n) {
    std::string_view name(*n);
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") continue;
    if (std::find(out.begin(), out.end(), name) == out.end()) out.emplace_back(name);
  }
  return out;
}

std::vector<std::string> enable_spelling(WebKitWebContext* context) {
  const std::vector<std::string> candidates = spelling_candidates(g_get_language_names());
  // A "C" locale names no language: the spell checker is not even loaded,
  // which would map its providers' libraries for nothing.
  if (candidates.empty()) return {};
  std::vector<const char*> list;
  list.reserve(candidates.size() + 1);
  for (const auto& c : candidates) list.push_back(c.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  // WebKit keeps the languages that have a dictionary and drops the rest.
  webkit_web_context_set_spell_checking_languages(context, list.data());
  std::vector<std::string> accepted;
  if (const gchar* const* got = webkit_web_context_get_spell_checking_languages(context)) {
    for (const gchar* const* g = got; *g; ++g) accepted.emplace_back(*g);
  }
  if (accepted.empty()) webkit_web_context_set_spell_checking_enabled(context, FALSE);
  return accepted;
}

}  // namespace pane::window
