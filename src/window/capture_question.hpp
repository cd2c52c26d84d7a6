// The question a page's request for the camera, the microphone or the
// screen puts to the user: a strip at the top of the window, over the page,
// so the page that asks stays in view. It names the site by its host and
// what it wants, and offers "Deny" and "Allow"; Escape or its close button
// is Deny. The keyboard goes to it while it is open (a screen reader
// announces it as an alert) and back to the page once it is answered.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "program/capture_permissions.hpp"
#include "runtime/signal_connection.hpp"

namespace pane::window {

class CaptureQuestion {
 public:
  using Answer = std::function<void(bool allowed)>;

  // Adds the strip to `overlay`, whose main child is `view`; both outlive
  // this object.
  CaptureQuestion(GtkOverlay* overlay, WebKitWebView* view);
  ~CaptureQuestion();
  CaptureQuestion(const CaptureQuestion&) = delete;
  CaptureQuestion& operator=(const CaptureQuestion&) = delete;

  // Asks whether `host` may capture `kinds`; `answer` is called once, when
  // the user answers. A question still open is withdrawn unanswered.
  void ask(const std::string& host, program::CaptureKinds kinds, Answer answer);
  // Takes the question down without an answer (its page has gone).
  void withdraw();

  bool is_open() const;
  // The strip's parts (tests).
  GtkWidget* widget() const { return bar_; }
  GtkWidget* allow_button() const { return allow_; }
  GtkWidget* deny_button() const { return deny_; }
  std::string text() const;

  // The question's words for `host` and `kinds`.
  static std::string question(const std::string& host, program::CaptureKinds kinds);

 private:
  void answer(bool allowed);
  gboolean on_key_press(GdkEventKey* event);
  void on_allow_clicked();
  void on_deny_clicked();

  WebKitWebView* view_;
  GtkWidget* bar_ = nullptr;  // owned by the overlay
  GtkWidget* icon_ = nullptr;
  GtkWidget* label_ = nullptr;
  GtkWidget* allow_ = nullptr;
  GtkWidget* deny_ = nullptr;
  Answer answer_;
  std::vector<runtime::SignalConnection> connections_;
};

}  // namespace pane::window
