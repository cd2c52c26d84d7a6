// Page zoom steps for the zoom keys, and the text that keeps the level
// across restarts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pane {

inline constexpr double kZoomLevels[] = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
inline constexpr double kZoomMin = 0.3;
inline constexpr double kZoomMax = 3.0;

// The next level above (below) `current`; the largest (smallest) level stays.
// A level between two steps (set by hand, or kept by an older version) goes
// to the neighbouring step.
double zoom_in(double current);
double zoom_out(double current);

// The kept text of a level ("1.25"), and back: a number within
// [kZoomMin, kZoomMax], with white space around it, else nothing.
std::string format_zoom(double level);
std::optional<double> parse_zoom(std::string_view text);

}  // namespace pane
