#include "program/zoom_keys.hpp"

#include <glib.h>

#include <cmath>

namespace pane {

namespace {
// Levels closer than this are the same step (the kept text rounds them).
constexpr double kSame = 0.005;
}  // namespace

double zoom_in(double current) {
  for (double level : kZoomLevels) {
    if (level > current + kSame) return level;
  }
  return kZoomMax;
}

double zoom_out(double current) {
  double below = kZoomMin;
  for (double level : kZoomLevels) {
    if (level < current - kSame) below = level;
  }
  return below;
}

std::string format_zoom(double level) {
  char text[G_ASCII_DTOSTR_BUF_SIZE];
  // Locale-independent, so a German locale does not write "1,25".
  g_ascii_formatd(text, sizeof text, "%.2f", level);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

std::optional<double> parse_zoom(std::string_view text) {
  std::string s(text);
  g_strstrip(s.data());
  s.resize(std::char_traits<char>::length(s.c_str()));
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double level = g_ascii_strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(level)) return std::nullopt;
  if (level < kZoomMin - 1e-9 || level > kZoomMax + 1e-9) return std::nullopt;
  return level;
}

}  // namespace pane
