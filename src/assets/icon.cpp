/*
 * Checks that RGBA bytes fit the stated size before building an icon, and passes on the
 * compiled-in default pixels.
 */
#include "assets/icon.hpp"

#include <string>

#include "assets/embedded_icon.hpp"

namespace pane::assets {

Result<Icon> Icon::from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  // Widening width first keeps width times height in 64 bits; 65536 x 65536 would wrap to 0 in 32.
  const std::uint64_t expected = std::uint64_t{width} * height * 4;
  if (rgba.size() % 4 != 0) {
    return Error::of("bad icon: " + std::to_string(rgba.size()) + " bytes is not a whole number of RGBA pixels");
  }
  if (rgba.size() != expected) {
    return Error::of("bad icon: " + std::to_string(rgba.size() / 4) + " pixels do not fill " + std::to_string(width) +
                     " x " + std::to_string(height));
  }
  return Icon{std::move(rgba), width, height};
}

std::string_view default_icon_rgba() { return embedded::default_icon_rgba; }

}  // namespace pane::assets
