#include "window/spelling.hpp"

#include "program/spelling_candidates.hpp"

namespace pane::window {

std::vector<std::string> enable_spelling(WebKitWebContext* context) {
  const std::vector<std::string> candidates = program::spelling_candidates(g_get_language_names());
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
