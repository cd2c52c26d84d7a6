#include "bridge/modules/env.hpp"

#include "support/foreign_error.hpp"

namespace pane::bridge {

Result<std::shared_ptr<const Regex>> Regex::compile(std::string_view pattern) {
  std::string owned(pattern);
  g_autoptr(GError) error = nullptr;
  // GRegex works on UTF-8 with Unicode properties, so \w is a Unicode word
  // character; matching is case-sensitive and `.` stops at a line feed. The
  // pattern is matched rarely (a link being opened), so it is not compiled
  // to machine code: that would cost memory for the whole run.
  auto regex = runtime::RegexRef::adopt(g_regex_new(owned.c_str(), G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT, &error));
  if (!regex) return gerror_error(error, "invalid pattern", "Regex");
  return std::shared_ptr<const Regex>(new Regex(std::move(regex), std::move(owned)));
}

bool Regex::search(std::string_view text) const {
  return g_regex_match_full(regex_.get(), text.data(), static_cast<gssize>(text.size()), 0, G_REGEX_MATCH_DEFAULT, nullptr,
                            nullptr);
}

}  // namespace pane::bridge
