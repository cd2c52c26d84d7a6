#include "window/data_dir.hpp"

#include <cerrno>
#include <string>

#include <glib.h>
#include <glib/gstdio.h>

#include "support/foreign_error.hpp"

namespace pane::window {

std::string data_directory(std::string_view identifier) {
  // Read the variables here rather than through GLib's cached user dirs, so
  // the directory follows the environment the program was started with.
  std::string base;
  if (const char* xdg = g_getenv("XDG_DATA_HOME"); xdg && *xdg && g_path_is_absolute(xdg)) {
    base = xdg;
  } else {
    base = std::string(g_get_home_dir()) + "/.local/share";
  }
  if (base.empty() || base.back() != '/') base += '/';
  base += identifier;
  return base;
}

Result<void> ensure_directory(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0777) != 0) {
    return errno_error(errno, path);
  }
  return {};
}

}  // namespace pane::window
