#include "window/data_dir.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <glib.h>
#include <glib/gstdio.h>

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

std::string system_error_text(int code) {
  char text[256];
  return strerror_r(code, text, sizeof text);
}

Result<void> ensure_directory(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0777) != 0) {
    const int code = errno;
    return Error::of("Io { path: \"" + path + "\", code: " + std::to_string(code) + ", message: \"" +
                     system_error_text(code) + "\" }");
  }
  return {};
}

}  // namespace pane::window
