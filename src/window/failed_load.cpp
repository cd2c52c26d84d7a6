#include "window/failed_load.hpp"

#include <utility>

#include "config/origin.hpp"
#include "window/signals.hpp"

namespace pane::window {

namespace {

std::string current_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

}  // namespace

std::string failed_load_page() { return std::string(kBaseUrl) + "/offline.html"; }

FailedLoads::FailedLoads(WebKitWebView* view, GNetworkMonitor* monitor, std::string page)
    : view_(view), monitor_(monitor), page_(std::move(page)) {
  if (page_.empty()) return;
  connections_.push_back(connect(view_, "load-failed-with-tls-errors", &on_tls_errors_signal, this));
  connections_.push_back(connect(view_, "load-failed", &on_load_failed_signal, this));
  connections_.push_back(connect(view_, "load-changed", &on_load_changed_signal, this));
  if (monitor_) watch_monitor();
}

GNetworkMonitor* FailedLoads::monitor() {
  if (!monitor_) {
    // Not at start-up: making the default monitor reads the routing table
    // and asks the system bus for a network manager, work that the first
    // load does not need.
    monitor_ = g_network_monitor_get_default();
    watch_monitor();
  }
  return monitor_;
}

void FailedLoads::watch_monitor() {
  connections_.push_back(connect(monitor_, "network-changed", &on_network_changed_signal, this));
}

gboolean FailedLoads::on_tls_errors_signal(WebKitWebView*, char* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                                           gpointer self) {
  // Remembered for the load-failed that follows; the certificate is never
  // accepted.
  auto* f = static_cast<FailedLoads*>(self);
  f->tls_uri_ = uri ? uri : "";
  f->tls_flags_ = flags;
  return FALSE;
}

gboolean FailedLoads::on_load_failed_signal(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer self) {
  return static_cast<FailedLoads*>(self)->on_load_failed(uri, error);
}

void FailedLoads::on_load_changed_signal(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<FailedLoads*>(self)->on_committed();
}

void FailedLoads::on_network_changed_signal(GNetworkMonitor*, gboolean available, gpointer self) {
  static_cast<FailedLoads*>(self)->on_network_changed(available);
}

FailedLoads::~FailedLoads() {
  cancel_timer();
  connections_.clear();
}

bool FailedLoads::on_load_failed(const char* uri, const GError* error) {
  const std::string failed = uri ? uri : "";
  std::string tls_uri = std::exchange(tls_uri_, {});
  const unsigned tls_flags = std::exchange(tls_flags_, 0);
  if (!error || !failed_load::is_retry_target(failed)) return FALSE;
  const bool available = g_network_monitor_get_network_available(monitor());
  const auto reason = failed_load::classify(g_quark_to_string(error->domain), error->code, available);
  if (!reason) return FALSE;

  // A retry that failed again waits longer; another address starts over.
  if (failed != failed_url_) attempt_ = 0;
  failed_url_ = failed;
  const unsigned delay = failed_load::retry_delay(backoff_, attempt_);
  if (attempt_ < 32) ++attempt_;

  failed_load::PageValues values;
  values.url = failed;
  values.reason = tls_uri == failed && tls_flags ? failed_load::certificate_text(tls_flags)
                                                 : std::string(failed_load::reason_text(*reason));
  values.detail = error->message ? error->message : "";
  values.retry_seconds = delay;
  cancel_timer();
  webkit_web_view_load_uri(view_, failed_load::page_url(page_, values).c_str());
  arm_timer(delay);
  return TRUE;
}

bool FailedLoads::showing_page() const {
  const std::string uri = current_uri(view_);
  return !page_.empty() && uri.starts_with(page_) &&
         (uri.size() == page_.size() || uri[page_.size()] == '?' || uri[page_.size()] == '#');
}

void FailedLoads::on_committed() {
  // Any page other than ours ends the recovery: the retry arrived, or the
  // user is elsewhere.
  if (failed_url_.empty() || showing_page()) return;
  failed_url_.clear();
  attempt_ = 0;
  cancel_timer();
}

void FailedLoads::on_network_changed(bool available) {
  if (!available || failed_url_.empty()) return;
  // A network that came back or changed is the best moment to try, and the
  // backoff starts over from there.
  attempt_ = 0;
  retry();
}

bool FailedLoads::retry_now() {
  if (failed_url_.empty() || !showing_page()) return false;
  retry();
  return true;
}

void FailedLoads::retry() {
  cancel_timer();
  webkit_web_view_load_uri(view_, failed_url_.c_str());
}

void FailedLoads::arm_timer(unsigned seconds) {
  timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, seconds * 1000, &on_timer, this, nullptr);
}

gboolean FailedLoads::on_timer(gpointer self) {
  auto* f = static_cast<FailedLoads*>(self);
  f->timer_ = 0;
  if (!f->failed_url_.empty()) f->retry();
  return G_SOURCE_REMOVE;
}

void FailedLoads::cancel_timer() {
  if (timer_) g_source_remove(std::exchange(timer_, 0));
}

}  // namespace pane::window
