#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pane::window {

// The web view's data directory: `identifier` under the user's local data
// directory (XDG_DATA_HOME, else ~/.local/share).
std::string data_directory(std::string_view identifier);

// Creates `path` with all missing parents (mode 0777 before the umask).
Result<void> ensure_directory(const std::string& path);

}  // namespace pane::window
