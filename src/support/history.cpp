/*
 * Finds the nearest history entry that is not one of the program's own pages, by comparing
 * addresses as text.
 */
#include "support/history.hpp"

#include <algorithm>

namespace pane::history {

namespace {

bool ends_address(std::string_view rest) { return rest.empty() || rest.front() == '?' || rest.front() == '#'; }

}  // namespace

bool is_own_page(std::string_view uri, std::string_view page) {
  if (page.empty()) return false;
  if (page.back() == '/') page.remove_suffix(1);
  if (!uri.starts_with(page)) return false;
  std::string_view rest = uri.substr(page.size());
  // "pane://localhost" and "pane://localhost/" are one address; a longer
  // path is another page.
  return ends_address(rest) || (rest.front() == '/' && ends_address(rest.substr(1)));
}

std::optional<std::size_t> nearest_other(const std::vector<std::string>& uris,
                                         const std::vector<std::string>& own_pages) {
  for (std::size_t i = 0; i < uris.size(); ++i) {
    const bool own = std::any_of(own_pages.begin(), own_pages.end(),
                                 [&](const std::string& page) { return is_own_page(uris[i], page); });
    // The list runs from nearest to farthest, so the first hit is the answer.
    if (!own) return i;
  }
  return std::nullopt;
}

}  // namespace pane::history
