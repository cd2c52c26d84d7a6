// Where a window starts: the address of its first page, from the app's
// content location and the window's own setting.
#pragma once

#include <string>

#include "config/app_config.hpp"

namespace pane {

// The base of the app's content: the content location when it is a full URL,
// else the app URL scheme's base, which serves a folder or a list of files.
std::string base_url(const AppConfig& config);

// The first URL of a window: an external URL as it stands, an app path
// joined to the content base ("index.html" is the base itself).
std::string first_url(const AppConfig& config, const WindowSettings& settings);

}  // namespace pane
