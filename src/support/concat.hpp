// Texts built from pieces: concat("invalid args `", key, "` for command `",
// command, "`") sizes the result once and appends each piece. (std::format
// would do it too, from GCC 13 on; Debian 12 has GCC 12.)
#pragma once

#include <string>
#include <string_view>

namespace pane {

namespace concat_detail {

inline std::string_view piece(std::string_view text) { return text; }
inline std::string_view piece(const char& c) { return std::string_view(&c, 1); }

}  // namespace concat_detail

// Appends every piece (text or char) to `out`, growing it once.
template <class... Pieces>
void append_all(std::string& out, const Pieces&... pieces) {
  out.reserve(out.size() + (concat_detail::piece(pieces).size() + ... + 0));
  (out.append(concat_detail::piece(pieces)), ...);
}

template <class... Pieces>
std::string concat(const Pieces&... pieces) {
  std::string out;
  append_all(out, pieces...);
  return out;
}

}  // namespace pane
