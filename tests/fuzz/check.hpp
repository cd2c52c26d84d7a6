// The one way a fuzz target reports a broken invariant: a single line on
// standard error, then abort, which libFuzzer records as a crash with the
// input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace pane::fuzz {

[[noreturn]] inline void broken(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "invariant broken: %.*s%s%.*s\n", static_cast<int>(what.size()), what.data(),
               detail.empty() ? "" : ": ", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void require(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) broken(what, detail);
}

inline bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (const auto p : prefixes) {
    if (text.starts_with(p)) return true;
  }
  return false;
}

// No byte below 0x20: a text that stays on one line of a console or log,
// and, as JSON, a valid string literal in a script.
inline bool one_printable_line(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace pane::fuzz
