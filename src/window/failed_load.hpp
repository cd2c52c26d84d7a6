// Failed loads of the service in one web view: the top frame's failure
// brings up the program's own page, and the failed address is loaded again
// when the network comes back, when the user asks, or after a backoff.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "runtime/gobject.hpp"
#include "support/failed_load.hpp"

namespace pane::window {

// The address of the page that the asset table serves for failed loads.
std::string failed_load_page();

class FailedLoads {
 public:
  // Watches `view` and `monitor` (both outlive this object) and puts up
  // `page` for failed loads; with an empty `page` the engine's own error
  // page stays and nothing is retried. A null `monitor` stands for the
  // default one, fetched at the first failure.
  FailedLoads(WebKitWebView* view, GNetworkMonitor* monitor, std::string page);
  ~FailedLoads();
  FailedLoads(const FailedLoads&) = delete;
  FailedLoads& operator=(const FailedLoads&) = delete;

  void set_backoff(failed_load::Backoff backoff) { backoff_ = backoff; }

  // Loads the failed address now; false when nothing is waiting for it
  // (the page was not put up by this window for a failed load).
  bool retry_now();
  // Whether the web view shows the failed-load page.
  bool showing_page() const;
  // The address waiting for a retry; empty when none.
  const std::string& failed_url() const { return failed_url_; }

 private:
  bool on_load_failed(const char* uri, const GError* error);
  void on_committed();
  void on_network_changed(bool available);
  GNetworkMonitor* monitor();
  void watch_monitor();
  void retry();
  void arm_timer(unsigned seconds);
  void cancel_timer();

  static gboolean on_tls_errors_signal(WebKitWebView*, char* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                                       gpointer self);
  static gboolean on_load_failed_signal(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer self);
  static void on_load_changed_signal(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_network_changed_signal(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean on_timer(gpointer self);

  WebKitWebView* view_;
  GNetworkMonitor* monitor_;
  const std::string page_;
  failed_load::Backoff backoff_;
  std::vector<runtime::SignalConnection> connections_;
  guint timer_ = 0;

  std::string failed_url_;  // the load being recovered
  unsigned attempt_ = 0;    // the next failure's place in the backoff
  // Certificate problems of the load that is failing, from the TLS signal
  // that comes just before its load-failed.
  std::string tls_uri_;
  unsigned tls_flags_ = 0;
};

}  // namespace pane::window
