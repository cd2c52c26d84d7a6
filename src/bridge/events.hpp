// Events about windows (resize, focus, close-requested, file drops, …),
// sent to the pages that listen for them.
#pragma once

#include <string>
#include <string_view>

#include "bridge/window_handle.hpp"
#include "support/json.hpp"

namespace pane::bridge {

// The events a window reports to pages: the one list of their names.
enum class WindowEvent {
  Resize,
  Move,
  Focus,
  Blur,
  ScaleChange,
  CloseRequested,
  Destroyed,
  FileDrop,
  FileDropHover,
  FileDropCancelled,
};

// The name pages listen for: "pane://resize".
constexpr std::string_view window_event_name(WindowEvent event) {
  switch (event) {
    case WindowEvent::Resize: return "pane://resize";
    case WindowEvent::Move: return "pane://move";
    case WindowEvent::Focus: return "pane://focus";
    case WindowEvent::Blur: return "pane://blur";
    case WindowEvent::ScaleChange: return "pane://scale-change";
    case WindowEvent::CloseRequested: return "pane://close-requested";
    case WindowEvent::Destroyed: return "pane://destroyed";
    case WindowEvent::FileDrop: return "pane://file-drop";
    case WindowEvent::FileDropHover: return "pane://file-drop-hover";
    case WindowEvent::FileDropCancelled: return "pane://file-drop-cancelled";
  }
  return {};
}

// Sends the event about `about` to every window whose listener registry
// holds a listener for it (without a label, or with `about`'s label).
// Returns whether any window received it.
bool emit_window_event(const WindowSet& windows, const WindowHandle& about, WindowEvent event, const Json& payload);

}  // namespace pane::bridge
