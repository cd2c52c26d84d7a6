// Window icons as 32-bit RGBA pixels (not premultiplied, rows top to bottom).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace pane::assets {

struct Icon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // A valid icon has exactly width × height × 4 bytes.
  static Result<Icon> from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);
};

// The compiled-in default window icon: 32 × 32, 4096 bytes.
std::string_view default_icon_rgba();
inline constexpr std::uint32_t kDefaultIconSize = 32;

}  // namespace pane::assets
