// The read-only window queries that the Window module's `manage` answers.
// This table is their one list: the request reader takes its names, the
// window answers each enumerator in a `switch`, and the page API script's
// list of queries is checked against it when the program is built
// (bridge/gen/check_api.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace pane::bridge {

enum class WindowQuery {
  ScaleFactor,
  InnerPosition,
  OuterPosition,
  InnerSize,
  OuterSize,
  IsFullscreen,
  IsMinimized,
  IsMaximized,
  IsFocused,
  IsDecorated,
  IsResizable,
  IsMaximizable,
  IsMinimizable,
  IsClosable,
  IsVisible,
  Title,
  CurrentMonitor,
  PrimaryMonitor,
  AvailableMonitors,
  Theme,
};

struct WindowQueryRow {
  WindowQuery query;
  std::string_view name;  // as pages send it
};

// In enumerator order.
inline constexpr std::array<WindowQueryRow, 20> kWindowQueries{{
    {WindowQuery::ScaleFactor, "scaleFactor"},
    {WindowQuery::InnerPosition, "innerPosition"},
    {WindowQuery::OuterPosition, "outerPosition"},
    {WindowQuery::InnerSize, "innerSize"},
    {WindowQuery::OuterSize, "outerSize"},
    {WindowQuery::IsFullscreen, "isFullscreen"},
    {WindowQuery::IsMinimized, "isMinimized"},
    {WindowQuery::IsMaximized, "isMaximized"},
    {WindowQuery::IsFocused, "isFocused"},
    {WindowQuery::IsDecorated, "isDecorated"},
    {WindowQuery::IsResizable, "isResizable"},
    {WindowQuery::IsMaximizable, "isMaximizable"},
    {WindowQuery::IsMinimizable, "isMinimizable"},
    {WindowQuery::IsClosable, "isClosable"},
    {WindowQuery::IsVisible, "isVisible"},
    {WindowQuery::Title, "title"},
    {WindowQuery::CurrentMonitor, "currentMonitor"},
    {WindowQuery::PrimaryMonitor, "primaryMonitor"},
    {WindowQuery::AvailableMonitors, "availableMonitors"},
    {WindowQuery::Theme, "theme"},
}};

constexpr bool window_queries_in_order() {
  for (std::size_t i = 0; i < kWindowQueries.size(); ++i) {
    if (static_cast<std::size_t>(kWindowQueries[i].query) != i) return false;
  }
  return static_cast<std::size_t>(WindowQuery::Theme) + 1 == kWindowQueries.size();
}
static_assert(window_queries_in_order(), "kWindowQueries lists every WindowQuery once, in enumerator order");

// The names alone, in the same order (for the reader's error texts).
inline constexpr std::array<std::string_view, kWindowQueries.size()> kWindowQueryNames = [] {
  std::array<std::string_view, kWindowQueries.size()> names{};
  for (std::size_t i = 0; i < kWindowQueries.size(); ++i) names[i] = kWindowQueries[i].name;
  return names;
}();

constexpr std::string_view window_query_name(WindowQuery query) {
  return kWindowQueries[static_cast<std::size_t>(query)].name;
}

constexpr std::optional<WindowQuery> window_query_named(std::string_view name) {
  for (const WindowQueryRow& row : kWindowQueries) {
    if (row.name == name) return row.query;
  }
  return std::nullopt;
}

}  // namespace pane::bridge
