// The app's own origin: the URL scheme its content is served on and the
// base URL of that content. Pages of this origin are the app's pages.
#pragma once

#include <string_view>

namespace pane {

inline constexpr std::string_view kScheme = "pane";
inline constexpr std::string_view kBaseUrl = "pane://localhost";

}  // namespace pane
