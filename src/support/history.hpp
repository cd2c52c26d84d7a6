// Which entries of a window's history back and forward may go to: never
// the program's own pages (the start page, the failed-load page, the crash
// page), which stand for the service rather than being places of their own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pane::history {

// Whether `uri` is the own page at `page`, with any query or fragment and
// with or without a final slash; an empty `page` matches nothing.
bool is_own_page(std::string_view uri, std::string_view page);

// The position in `uris` (nearest first) of the first entry that is none of
// `own_pages`; nothing when every entry is one of them.
std::optional<std::size_t> nearest_other(const std::vector<std::string>& uris,
                                         const std::vector<std::string>& own_pages);

}  // namespace pane::history
