// Failed loads of the service in one web view: the top frame's failure
// brings up the program's own page, and the failed address is loaded again
// when the network comes back, when the user asks, or after a backoff.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

#include "program/failed_load.hpp"
#include "runtime/gobject.hpp"
#include "runtime/signal_connection.hpp"
#include "runtime/source_id.hpp"
#include "window/shown_page.hpp"

namespace pane::window {

class FailedLoads {
 public:
  // Watches `view`, `shown` and `monitor` (all outlive this object) and puts
  // up the shown page's failed-load page for failed loads; without one the
  // engine's own error page stays and nothing is retried. A null `monitor`
  // stands for the default one, fetched at the first failure. A failed load
  // of a host other than `service_url`'s names that host.
  FailedLoads(WebKitWebView* view, ShownPage& shown, GNetworkMonitor* monitor, std::string service_url);
  ~FailedLoads();
  FailedLoads(const FailedLoads&) = delete;
  FailedLoads& operator=(const FailedLoads&) = delete;

  void set_backoff(failed_load::Backoff backoff) { backoff_ = backoff; }
  // Tests: the proxy resolver asked about failed addresses (it outlives
  // this object); GIO's default otherwise.
  void set_proxy_resolver(GProxyResolver* resolver) { resolver_ = resolver; }

  // A navigation of the top frame is about to start (from the web view's
  // policy decision): whether it may be sent again is decided here.
  void on_navigation(WebKitNavigationAction* action);

  // The top frame's answer for `uri` has an error `status` and nothing the
  // web view can show: the page is put up for it, and true returned, unless
  // it is no address of ours to retry (the answer is then the caller's).
  // `has_headers`: the answer came with headers of its own, so it is the
  // site's, not a proxy's that would not open a tunnel.
  bool on_error_answer(const char* uri, unsigned status, bool has_headers);

  // Loads the address waiting for a retry now; false when there is none, or
  // the view does not show the page (it was not put up by this window).
  bool retry_now();
  // Whether the page is the view's committed document. A retry that has
  // started and not yet committed leaves it so.
  bool showing_page() const { return shown_page_.showing(OwnPage::FailedLoad); }
  // The address waiting for a retry; empty when none.
  const std::string& failed_url() const { return retry_url_; }
  // What the page shows (failed_load::page_values), from what this window
  // saw; null while the view does not show the page.
  Json page_values() const;
  // Tests: puts the page up with `values`, as for a failure this window saw
  // (nothing is waiting to be retried).
  void put_up(const failed_load::PageValues& values) { show(values); }

 private:
  // A failed load: what its page will say, and why it failed, as the
  // address went direct or through a proxy server (which the proxy
  // resolver tells).
  struct Failure {
    failed_load::PageValues values;
    failed_load::Reason direct = failed_load::Reason::Other;
    failed_load::Reason proxied = failed_load::Reason::Other;
  };
  struct ProxyLookup;

  // The failed-load page's address; empty: the build has none.
  const std::string& page() const { return shown_page_.pages().address(OwnPage::FailedLoad); }
  bool on_load_failed(std::string_view uri, const GError* error);
  Failure begin_failure(const std::string& failed);
  void say(Failure failure);
  void look_up_proxy(Failure failure);
  // Cancels the proxy lookup under way, if any: its answer is dropped.
  void cancel_proxy_lookup();
  static void on_proxy_found(GObject* resolver, GAsyncResult* result, gpointer data);
  void on_committed();
  // `as_put_up`: the page at the address this window last put it up at.
  void adopt_page(bool as_put_up);
  void on_network_changed(gboolean available);
  GNetworkMonitor* monitor();
  void watch_monitor();
  void show(const failed_load::PageValues& values);
  void retry();
  void arm_timer(unsigned seconds);
  void cancel_timer();
  void check_pending_retry();

  gboolean on_tls_errors(gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags);
  gboolean on_load_failed_signal(WebKitLoadEvent, gchar* uri, GError* error);
  void on_load_event(WebKitLoadEvent event);
  static gboolean on_timer(gpointer self);
  static gboolean on_idle_check(gpointer self);

  WebKitWebView* view_;
  ShownPage& shown_page_;
  GNetworkMonitor* monitor_;
  const std::string service_url_;
  failed_load::Backoff backoff_;
  std::vector<runtime::SignalConnection> connections_;
  ShownPage::Watch load_watch_;
  runtime::SourceId timer_;
  runtime::SourceId idle_;
  GProxyResolver* resolver_ = nullptr;
  runtime::GRef<GCancellable> lookup_;  // the proxy lookup of the last failure

  std::string last_web_page_;      // the last http(s) document committed: where the user was
  std::string retry_url_;          // the load being recovered; empty: none
  std::string last_target_;        // the last load that was recovered
  failed_load::PageValues shown_values_;  // what the page was last put up with
  unsigned shown_count_ = 0;       // the page's times up: each gets an address of its own
  std::string shown_address_;      // the address it was last put up at
  unsigned attempt_ = 0;           // the next failure's place in the backoff
  // The last top-frame navigation, and whether it may be sent again: a form
  // that posted is never sent twice.
  std::string navigation_uri_;
  bool navigation_resendable_ = true;
  // Certificate problems of the load that is failing, from the TLS signal
  // that comes just before its load-failed.
  std::string tls_uri_;
  unsigned tls_flags_ = 0;
};

}  // namespace pane::window
