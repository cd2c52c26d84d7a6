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

// Loads that only read may be sent again; a form that posted may not.
bool is_resendable(const char* method) {
  return !method || g_ascii_strcasecmp(method, "GET") == 0 || g_ascii_strcasecmp(method, "HEAD") == 0;
}

}  // namespace

std::string failed_load_page() { return std::string(kBaseUrl) + "/offline.html"; }

FailedLoads::FailedLoads(WebKitWebView* view, GNetworkMonitor* monitor, std::string page, std::string service_url)
    : view_(view), monitor_(monitor), page_(std::move(page)), service_url_(std::move(service_url)) {
  if (page_.empty()) return;
  connections_.push_back(connect<&FailedLoads::on_tls_errors>(view_, signals::load_failed_with_tls_errors, this));
  connections_.push_back(connect<&FailedLoads::on_load_failed_signal>(view_, signals::load_failed, this));
  connections_.push_back(connect<&FailedLoads::on_load_changed>(view_, signals::load_changed, this));
  if (monitor_) watch_monitor();
}

FailedLoads::~FailedLoads() {
  cancel_timer();
  if (idle_) g_source_remove(std::exchange(idle_, 0));
  connections_.clear();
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
  connections_.push_back(connect<&FailedLoads::on_network_changed>(monitor_, signals::network_changed, this));
}

gboolean FailedLoads::on_tls_errors(gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags) {
  // Remembered for the load-failed that follows; the certificate is never
  // accepted.
  tls_uri_ = uri ? uri : "";
  tls_flags_ = flags;
  return FALSE;
}

gboolean FailedLoads::on_load_failed_signal(WebKitLoadEvent, gchar* uri, GError* error) {
  return on_load_failed(uri, error) ? TRUE : FALSE;
}

void FailedLoads::on_load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED) on_committed();
  if (event == WEBKIT_LOAD_FINISHED) check_pending_retry();
}

void FailedLoads::on_navigation(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  navigation_uri_ = uri ? uri : "";
  navigation_resendable_ = is_resendable(webkit_uri_request_get_http_method(request));
}

bool FailedLoads::on_load_failed(const char* uri, const GError* error) {
  const std::string failed = uri ? uri : "";
  std::string tls_uri = std::exchange(tls_uri_, {});
  const unsigned tls_flags = std::exchange(tls_flags_, 0);
  const auto reason = error && failed_load::is_retry_target(failed)
                          ? failed_load::classify(g_quark_to_string(error->domain), error->code,
                                                  g_network_monitor_get_network_available(monitor()))
                          : std::nullopt;
  if (!reason) {
    // A retry that a newer load cancelled leaves the page waiting for
    // nothing unless that load is a retry too: looked at once it has begun.
    check_pending_retry();
    return FALSE;
  }

  // What is tried again: the failed address, unless it was a form that
  // posted, which is never sent twice; then the page the user was on.
  std::string target = failed;
  if (failed == navigation_uri_ && !navigation_resendable_) {
    target = failed_load::is_retry_target(committed_) ? committed_ : std::string();
  }
  // A retry that failed again waits longer; another address starts over.
  if (target != retry_url_) attempt_ = 0;
  retry_url_ = std::move(target);

  failed_load::PageValues values;
  values.url = failed;
  values.host = failed_load::other_host(failed, service_url_);
  values.reason = tls_uri == failed && tls_flags ? failed_load::certificate_text(tls_flags, values.host)
                                                 : failed_load::reason_text(*reason, values.host);
  values.detail = error->message ? error->message : "";
  if (!retry_url_.empty()) {
    values.retry_seconds = failed_load::retry_delay(backoff_, attempt_);
    if (attempt_ < 32) ++attempt_;
  }
  show(values);
  return TRUE;
}

void FailedLoads::show(const failed_load::PageValues& values) {
  shown_ = values;
  cancel_timer();
  webkit_web_view_load_uri(view_, failed_load::page_url(page_, values).c_str());
  if (values.retry_seconds) arm_timer(*values.retry_seconds);
}

void FailedLoads::on_committed() {
  const std::string uri = current_uri(view_);
  if (failed_load::is_page_url(uri, page_)) {
    page_shown_ = true;
    return;
  }
  // Any page other than ours ends the recovery: the retry arrived, or the
  // user is elsewhere.
  page_shown_ = false;
  committed_ = uri;
  if (retry_url_.empty()) return;
  retry_url_.clear();
  attempt_ = 0;
  cancel_timer();
}

void FailedLoads::on_network_changed(gboolean available) {
  if (!available || retry_url_.empty()) return;
  // A network that came back or changed is the best moment to try, and the
  // backoff starts over from there.
  attempt_ = 0;
  retry();
}

bool FailedLoads::retry_now() {
  if (retry_url_.empty() || !page_shown_) return false;
  retry();
  return true;
}

void FailedLoads::retry() {
  cancel_timer();
  webkit_web_view_load_uri(view_, retry_url_.c_str());
}

void FailedLoads::check_pending_retry() {
  // From the main loop, after whatever load cancelled the last one has
  // started: nothing is loading and no retry is armed while our page waits
  // for one, so the page is put up again with its countdown.
  if (idle_ || timer_ || retry_url_.empty() || !page_shown_) return;
  idle_ = g_idle_add(&on_idle_check, this);
}

gboolean FailedLoads::on_idle_check(gpointer self) {
  auto* f = static_cast<FailedLoads*>(self);
  f->idle_ = 0;
  if (f->timer_ || f->retry_url_.empty() || !f->page_shown_ || webkit_web_view_is_loading(f->view_)) {
    return G_SOURCE_REMOVE;
  }
  failed_load::PageValues values = f->shown_;
  if (!values.retry_seconds) values.retry_seconds = failed_load::retry_delay(f->backoff_, f->attempt_);
  f->show(values);
  return G_SOURCE_REMOVE;
}

void FailedLoads::arm_timer(unsigned seconds) {
  timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, seconds * 1000, &on_timer, this, nullptr);
}

gboolean FailedLoads::on_timer(gpointer self) {
  auto* f = static_cast<FailedLoads*>(self);
  f->timer_ = 0;
  if (!f->retry_url_.empty()) f->retry();
  return G_SOURCE_REMOVE;
}

void FailedLoads::cancel_timer() {
  if (timer_) g_source_remove(std::exchange(timer_, 0));
}

}  // namespace pane::window
