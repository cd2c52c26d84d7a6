// Downloads of a web context: every response that becomes a download, and
// every download a page starts (a `download` link, a blob), is written to
// the user's download folder under a temporary name and renamed to a free
// variant of its safe name when complete, so a partial file is never seen
// under the real name and nothing is overwritten. A failed or cancelled
// download leaves nothing behind. The user is told of finished and failed
// downloads through the desktop's notification service, when one runs.
#pragma once

#include <webkit2/webkit2.h>

#include <list>
#include <memory>
#include <string>

#include "runtime/gobject.hpp"
#include "runtime/signal_connection.hpp"
#include "window/desktop_notices.hpp"

namespace pane::window {

// The user's download folder: XDG_DOWNLOAD_DIR of the user's folder
// settings, else "Downloads" in the home directory.
std::string download_directory();

class Downloads {
 public:
  // Handles the downloads of `context` for as long as this object lives.
  Downloads(WebKitWebContext* context, std::string app_name, std::string icon_name);
  // Cancels unfinished downloads and removes their partial files.
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

 private:
  struct Item;

  void on_started(WebKitDownload* download);

  void complete(Item& item);
  void fail(Item& item, const std::string& reason);
  void remove(Item& item);
  // The file's name as the user knows it, before or after it has one.
  static std::string shown_name(const Item& item);

  runtime::GRef<WebKitWebContext> context_;
  runtime::SignalConnection started_;
  DesktopNotices notices_;
  std::list<std::unique_ptr<Item>> items_;
};

}  // namespace pane::window
