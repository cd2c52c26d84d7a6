#include "program/download_name.hpp"

#include <glib.h>

#include <algorithm>

#include "support/i18n.hpp"
#include "support/text.hpp"

namespace pane {

const char* download_notice(bool finished) {
  return finished ? i18n::tr("Download finished") : i18n::tr("Download failed");
}

namespace {

// Control characters, line separators, and the bidirectional controls,
// which could make "photo\u202Egpj.sh" show as "photohs.jpg".
bool is_control(gunichar c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C ||
         c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_space(gunichar c) { return c == ' ' || g_unichar_isspace(c); }

// Where the extension of `name` starts ("." included), or npos. A name that
// ends in ".tar.<x>" keeps both parts together; a dot at the start is no
// extension.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  const std::string_view stem = name.substr(0, dot);
  if (stem.size() > 4 && stem.ends_with(".tar")) return dot - 4;
  return dot;
}

// `name` with `suffix` before its extension, cut within `max_bytes` from the
// end of the stem. A tail after a dot that would take more than half of the
// room is no extension worth keeping whole: the name is then cut as a whole.
std::string fit(std::string_view name, std::string_view suffix, std::size_t max_bytes) {
  std::size_t ext = extension_start(name);
  if (ext != std::string_view::npos &&
      (name.size() - ext > max_bytes / 2 || name.size() - ext + suffix.size() > max_bytes)) {
    ext = std::string_view::npos;
  }
  const std::string_view stem = name.substr(0, ext);
  const std::string_view extension = ext == std::string_view::npos ? std::string_view() : name.substr(ext);
  const std::size_t tail = std::min(max_bytes, suffix.size() + extension.size());
  std::string out(utf8_prefix(stem, max_bytes - tail));
  // A cut may leave white space at the end of the stem.
  while (!out.empty() && out.size() < stem.size() && out.back() == ' ') out.pop_back();
  out += suffix;
  out += extension;
  return std::string(utf8_prefix(out, max_bytes));
}

}  // namespace

std::string safe_download_name(std::string_view suggested, std::size_t max_bytes) {
  std::string clean;
  clean.reserve(suggested.size());
  const char* p = suggested.data();
  const char* end = p + suggested.size();
  while (p < end) {
    if (*p == '\0') {  // GLib's reader stops at a NUL; it is a control character here
      clean += '_';
      ++p;
      continue;
    }
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      clean += "\uFFFD";
      ++p;
      continue;
    }
    const char* next = g_utf8_next_char(p);
    if (c == '/' || c == '\\' || is_control(c)) {
      clean += '_';
    } else {
      clean.append(p, next);
    }
    p = next;
  }

  // Leading dots and white space, trailing white space.
  std::size_t first = 0;
  while (first < clean.size()) {
    const gunichar c = g_utf8_get_char(clean.data() + first);
    if (c != '.' && !is_space(c)) break;
    first = g_utf8_next_char(clean.data() + first) - clean.data();
  }
  std::size_t last = clean.size();
  while (last > first) {
    const char* prev = g_utf8_find_prev_char(clean.data() + first, clean.data() + last);
    if (!prev || !is_space(g_utf8_get_char(prev))) break;
    last = prev - clean.data();
  }
  const std::string_view name = std::string_view(clean).substr(first, last - first);
  if (name.empty()) return std::string(kFallbackDownloadName);
  if (name.size() <= max_bytes) return std::string(name);
  return fit(name, {}, max_bytes);
}

std::string download_name_variant(std::string_view name, unsigned n, std::size_t max_bytes) {
  if (n == 0) return std::string(utf8_prefix(name, max_bytes));
  return fit(name, " (" + std::to_string(n) + ")", max_bytes);
}

}  // namespace pane
