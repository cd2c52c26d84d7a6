// The version of the Pane shell layer itself, as the App module's
// `getPaneVersion` reports it. It changes with the shell, not with the
// product built on it.
#pragma once

#include <string_view>

namespace pane::shell {

inline constexpr std::string_view kPaneVersion = "0.1.0";

}  // namespace pane::shell
