// The window has no address bar, so when a link has led away from the
// service a strip at the top of the window names the site the page is on
// (its host, and "not secure" for plain http) and offers the way back. It
// takes its own room above the page, which is never covered by it. The
// service is every host under its registrable domain, by the public suffix
// list (config/service_site.hpp); the program's own pages are not elsewhere.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "config/service_site.hpp"
#include "runtime/signal_connection.hpp"
#include "window/shown_page.hpp"

namespace pane::window {

class SiteStrip {
 public:
  // Packs the strip at the top of `box` (the window's column, which holds
  // the page below it). `view`, `shown` and `box` outlive this object;
  // `product` names the service on the way back.
  SiteStrip(GtkBox* box, WebKitWebView* view, ShownPage& shown, std::string service_url, const std::string& product);
  ~SiteStrip();
  SiteStrip(const SiteStrip&) = delete;
  SiteStrip& operator=(const SiteStrip&) = delete;

  // Goes back to the service: to the last of its pages in the history, else
  // to its address (the strip's button).
  void back_to_service();

  // The site of the document at `uri` when it is not the service's.
  std::optional<OtherSite> other_site_of(std::string_view uri) const;
  // The public suffix list's registrable domain of `host`, as the toolkit
  // knows it.
  static std::optional<std::string> base_domain(std::string_view host);

  bool is_shown() const;
  // The strip's parts (tests).
  GtkWidget* widget() const { return bar_; }
  GtkWidget* back_button() const { return back_; }
  std::string host_text() const;
  bool says_not_secure() const;

 private:
  void on_load(WebKitLoadEvent event);
  void on_back_clicked();

  WebKitWebView* view_;
  ShownPage& shown_page_;
  std::string service_url_;
  GtkWidget* bar_ = nullptr;  // owned by the box
  GtkWidget* host_ = nullptr;
  GtkWidget* not_secure_ = nullptr;
  GtkWidget* back_ = nullptr;
  ShownPage::Watch load_watch_;
  std::vector<runtime::SignalConnection> connections_;
};

}  // namespace pane::window
