// The answers to a page's permission requests, one component per web view.
//
// The camera, the microphone and the screen are the user's to give: a
// request is answered from the answers kept per site (program/
// capture_permissions.hpp) or put to the user by the CaptureQuestion, one
// question at a time, in the order the requests came. A request still
// waiting when its document goes (a new document commits) is refused, and
// its question taken down. The program's own pages never capture.
//
// Everything else a page may ask for has a fixed answer, no: the location,
// pointer lock, media keys (encrypted media), access to its storage under
// another site, the clipboard, notifications (as the Notification module
// answers pages). The names of the capture devices go to a site that may
// capture.
//
// A screen is shared through the desktop's screen cast portal. Where there
// is none, the engine finds no screen to offer and refuses the page itself,
// at once and with its own line on standard error, before any request
// reaches the window.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <string>
#include <vector>

#include "program/capture_permissions.hpp"
#include "runtime/gobject.hpp"
#include "runtime/signal_connection.hpp"
#include "window/capture_question.hpp"
#include "window/shown_page.hpp"

namespace pane::window {

class PermissionRequests {
 public:
  struct Options {
    // The file that keeps the grants.
    std::string permissions_file;
  };

  // `view`, `shown` and `question` outlive this object.
  PermissionRequests(WebKitWebView* view, ShownPage& shown, CaptureQuestion& question, Options options);
  ~PermissionRequests();
  PermissionRequests(const PermissionRequests&) = delete;
  PermissionRequests& operator=(const PermissionRequests&) = delete;

  // Requests waiting for an answer, the one asked included (tests).
  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Waiting {
    runtime::GRef<WebKitUserMediaPermissionRequest> request;
    std::string origin;
    std::string host;
    program::CaptureKinds kinds;
  };

  gboolean on_permission_request(WebKitPermissionRequest* request);
  void on_capture_request(WebKitUserMediaPermissionRequest* request);
  bool answer_device_names(WebKitPermissionRequest* request);
  void ask_next();
  void on_answer(bool allowed);
  void keep_grant(const std::string& origin, program::CaptureKinds kinds);
  void drop_waiting();
  void on_load(WebKitLoadEvent event);

  WebKitWebView* view_;
  ShownPage& shown_page_;
  CaptureQuestion& question_;
  Options options_;
  program::CapturePermissions permissions_;
  std::deque<Waiting> waiting_;  // the front one is asked
  ShownPage::Watch load_watch_;
  std::vector<runtime::SignalConnection> connections_;
};

}  // namespace pane::window
