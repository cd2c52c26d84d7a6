// The app's own origin: the URL scheme its content is served on and the
// base URL of that content. Pages of this origin are the app's pages.
#pragma once

#include <string>
#include <string_view>

namespace pane {

inline constexpr std::string_view kScheme = "pane";
inline constexpr std::string_view kBaseUrl = "pane://localhost";

// The program's own pages, which the window puts up itself: their paths in
// the asset table, served under kBaseUrl. A build whose content lacks one
// does without it.
inline constexpr std::string_view kFailedLoadPagePath = "/offline.html";  // a load of the service failed
inline constexpr std::string_view kCrashPagePath = "/crashed.html";       // the page's process died again and again

// The address of an app path (one that starts with '/').
inline std::string app_url(std::string_view path) { return std::string(kBaseUrl).append(path); }

}  // namespace pane
