#include "support/random.hpp"

#include <sys/random.h>

#include <cerrno>

#include <glib.h>

#include "support/foreign_error.hpp"

namespace pane {

Result<void> os_random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error(errno);
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

std::string random_uuid_v4() {
  g_autofree gchar* text = g_uuid_string_random();
  return std::string(text);
}

std::uint32_t random_u32() {
  std::uint8_t bytes[4];
  if (!os_random_bytes(bytes)) {
    // The kernel source does not fail once it has been read at start-up;
    // GLib's generator is a sound fallback for an id that needs no secrecy.
    return g_random_int();
  }
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

}  // namespace pane
