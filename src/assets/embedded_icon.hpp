/*
 * Exposes the default icon's raw RGBA bytes as one read-only view.
 */
#pragma once
#include <string_view>
namespace pane::assets::embedded {
extern const std::string_view default_icon_rgba;
}
