// The window's own keys: Ctrl + / Ctrl = zoom in, Ctrl - zoom out, Ctrl 0
// back to 100 %, F5 and Ctrl R reload, F11 leaves and re-enters full screen;
// and the browser's: Alt Left / Alt Right back and forward, Alt Home the
// service, Ctrl F / F3 find in the page (F3, Ctrl G next, with Shift the
// previous match), Ctrl P print.
//
// A key goes to the page first. WebKit's key handler sends it to the web
// process and, when the page leaves it alone (no preventDefault on the
// key-down), dispatches it again, and only then does it reach a handler
// connected after the web view's own: so a page that takes Ctrl R for itself
// keeps it. (A GtkWindow accelerator would fire before the page saw the key.)
// A page whose web process does not answer never gives a key back: while it
// is silent, the reload keys are taken before the page, and a reload key
// that goes to a page that seemed to answer is watched (see PageRecovery).
// Alt Left and Alt Right never come back either: the engine reports every
// Alt arrow as handled, whatever the page does with it, so they too are
// taken before the page, when there is somewhere to go.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "runtime/signal_connection.hpp"

namespace pane::window {

enum class KeyAction {
  None,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Reload,
  ToggleFullscreen,
  Back,
  Forward,
  Home,
  Find,
  FindNext,
  FindPrevious,
  Print,
};

// What a key press does. Alt goes only with the history keys; Super leaves
// every key to others.
KeyAction key_action(guint keyval, GdkModifierType state);

class WindowKeys {
 public:
  // `zoom_file` keeps the zoom level across restarts; a level found there
  // is applied now. `reload` reloads what the window shows; `browse` runs
  // the history, find and print actions and says whether it took the key;
  // `reload_key_to_page` is told when a reload key goes to the page first.
  WindowKeys(GtkWindow* window, WebKitWebView* view, std::string zoom_file, std::function<void()> reload,
             std::function<bool(KeyAction)> browse = {}, std::function<void()> reload_key_to_page = {});
  ~WindowKeys();
  WindowKeys(const WindowKeys&) = delete;
  WindowKeys& operator=(const WindowKeys&) = delete;

  bool run(KeyAction action);

 private:
  gboolean on_key_press(GdkEventKey* event);
  gboolean on_key_press_before_page(GdkEventKey* event);
  gboolean on_history_key(GdkEventKey* event);
  void set_zoom(double level);

  GtkWindow* window_;
  WebKitWebView* view_;
  std::string zoom_file_;
  std::function<void()> reload_;
  std::function<bool(KeyAction)> browse_;
  std::function<void()> reload_key_to_page_;
  runtime::SignalConnection key_press_;
  runtime::SignalConnection silent_key_press_;
  runtime::SignalConnection history_key_press_;
};

}  // namespace pane::window
