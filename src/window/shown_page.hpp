// What a web view shows: the address of its committed document, and which of
// the program's own pages (the start page, the failed-load page, the crash
// page) that document is; and the loads of those pages that the window
// makes itself.
//
// This is the one listener to the view's loads: every part of the window
// that acts on a load reads the address here, and is told of each load event
// through a watch, after the address has changed, so they never disagree on
// what is shown (MainWindow's steps state the order in which they hear).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "program/own_pages.hpp"
#include "runtime/signal_connection.hpp"

namespace pane::window {

using program::OwnPage;
using program::OwnPages;

class ShownPage {
 public:
  using Listener = std::function<void(WebKitLoadEvent)>;

  // Undoes a watch when it goes; it must not outlive the ShownPage.
  class Watch {
   public:
    Watch() = default;
    Watch(Watch&& other) noexcept;
    Watch& operator=(Watch&& other) noexcept;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch();

   private:
    friend class ShownPage;
    Watch(ShownPage* owner, unsigned id) : owner_(owner), id_(id) {}
    ShownPage* owner_ = nullptr;
    unsigned id_ = 0;
  };

  // `view` outlives this object.
  ShownPage(WebKitWebView* view, OwnPages pages);
  ~ShownPage();
  ShownPage(const ShownPage&) = delete;
  ShownPage& operator=(const ShownPage&) = delete;

  // `listener` is called for each load event of the view, in the order the
  // watches were made, once committed() and own_page() tell the new
  // document.
  [[nodiscard]] Watch watch(Listener listener);

  // The address of the committed document; empty before the first commit.
  const std::string& committed() const { return committed_; }
  OwnPage own_page() const { return own_page_; }
  bool showing(OwnPage page) const { return own_page_ == page; }
  const OwnPages& pages() const { return pages_; }

  // The address that the document running the page's scripts is judged by
  // (program::document_uri, from the view and its committed document).
  std::string document_uri() const;

  // Puts up `page` (the failed-load or crash page) at `uri`: the window's own
  // load, which navigation_allowed() lets through.
  void load_own_page(const std::string& uri);
  // Whether a top-frame navigation may go on. The failed-load and crash
  // pages show what the window saw, so only the window puts them up: a page
  // or a server that sends the view there (a link, a script, a redirect) is
  // not followed. The start page may be sent to by anyone.
  bool navigation_allowed(WebKitNavigationAction* action);

 private:
  void on_load_changed(WebKitLoadEvent event);
  void unwatch(unsigned id);

  WebKitWebView* view_;
  const OwnPages pages_;
  std::string committed_;
  OwnPage own_page_ = OwnPage::None;
  std::string own_load_;  // the window's own load of a recovery page, until its navigation is decided
  std::vector<std::pair<unsigned, Listener>> listeners_;
  unsigned next_id_ = 1;
  // Shared with a dispatch under way, which stops if this object goes.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  runtime::SignalConnection load_changed_;
};

}  // namespace pane::window
