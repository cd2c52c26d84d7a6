/*
 * Picks a window's first address: an external window URL returns at once, so the content base
 * matters only to app paths.
 */
#include "program/first_url.hpp"

#include <variant>

#include "config/origin.hpp"

namespace pane {

std::string base_url(const AppConfig& config) {
  if (const auto* url = std::get_if<WindowUrl>(&config.build.dist_dir)) {
    if (const auto* external = std::get_if<Url>(url)) return external->str();
  }
  return std::string(kBaseUrl);
}

std::string first_url(const AppConfig& config, const WindowSettings& settings) {
  if (const auto* external = std::get_if<Url>(&settings.url)) return external->str();
  const std::string& path = std::get<AppPath>(settings.url).path;
  std::string base = base_url(config);
  if (path == "index.html") return base;
  // Join a relative app path onto the base.
  std::string joined = base;
  if (joined.empty() || joined.back() != '/') joined += '/';
  // The base ends in a slash by now, so one leading slash is dropped: base "/app" and path "/help"
  // give "/app/help".
  joined += path.starts_with('/') ? path.substr(1) : path;
  return joined;
}

}  // namespace pane
