// While a page captures the camera, the microphone or the screen, a small
// sign over the page's top corner says so, with a Stop button that ends the
// capture. A full-screen window has no other place that would show it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "runtime/signal_connection.hpp"

namespace pane::window {

class CaptureIndicator {
 public:
  // Adds the sign to `overlay`, whose main child is `view`; both outlive
  // this object.
  CaptureIndicator(GtkOverlay* overlay, WebKitWebView* view);
  ~CaptureIndicator();
  CaptureIndicator(const CaptureIndicator&) = delete;
  CaptureIndicator& operator=(const CaptureIndicator&) = delete;

  // Ends every capture of the page (the Stop button).
  void stop();

  bool is_shown() const;
  // The sign's parts (tests).
  GtkWidget* widget() const { return box_; }
  GtkWidget* stop_button() const { return stop_; }
  std::string text() const;

 private:
  void update();
  void on_state_changed(GParamSpec*);
  void on_stop_clicked();

  WebKitWebView* view_;
  GtkWidget* box_ = nullptr;  // owned by the overlay
  GtkWidget* label_ = nullptr;
  GtkWidget* stop_ = nullptr;
  std::vector<runtime::SignalConnection> connections_;
};

}  // namespace pane::window
