#include "window/failed_loads.hpp"

#include <memory>
#include <utility>

#include "support/concat.hpp"
#include "support/foreign_error.hpp"
#include "support/i18n.hpp"
#include "support/text.hpp"
#include "window/signals.hpp"

namespace pane::window {

namespace {

// Loads that only read may be sent again; a form that posted may not.
bool is_resendable(const char* method) {
  return !method || g_ascii_strcasecmp(method, "GET") == 0 || g_ascii_strcasecmp(method, "HEAD") == 0;
}

}  // namespace

FailedLoads::FailedLoads(WebKitWebView* view, ShownPage& shown, GNetworkMonitor* monitor, std::string service_url)
    : view_(view),
      shown_page_(shown),
      monitor_(monitor),
      service_url_(std::move(service_url)) {
  if (page().empty()) return;
  connections_.push_back(connect<&FailedLoads::on_tls_errors>(view_, signals::load_failed_with_tls_errors, this));
  connections_.push_back(connect<&FailedLoads::on_load_failed_signal>(view_, signals::load_failed, this));
  load_watch_ = shown.watch([this](WebKitLoadEvent event) { on_load_event(event); });
  if (monitor_) watch_monitor();
}

FailedLoads::~FailedLoads() {
  cancel_proxy_lookup();
  cancel_timer();
  idle_.reset();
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
  tls_uri_ = or_empty(uri);
  tls_flags_ = flags;
  return FALSE;
}

gboolean FailedLoads::on_load_failed_signal(WebKitLoadEvent, gchar* uri, GError* error) {
  return on_load_failed(or_empty(uri), error) ? TRUE : FALSE;
}

void FailedLoads::on_load_event(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED) on_committed();
  if (event == WEBKIT_LOAD_FINISHED) check_pending_retry();
}

void FailedLoads::on_navigation(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  navigation_uri_ = or_empty(uri);
  navigation_resendable_ = is_resendable(webkit_uri_request_get_http_method(request));
}

bool FailedLoads::on_load_failed(std::string_view uri, const GError* error) {
  const std::string failed(uri);
  std::string tls_uri = std::exchange(tls_uri_, {});
  const unsigned tls_flags = std::exchange(tls_flags_, 0);
  const bool network_available = g_network_monitor_get_network_available(monitor());
  const char* domain = error ? g_quark_to_string(error->domain) : "";
  const auto reason = error && failed_load::is_retry_target(failed)
                          ? failed_load::reason_for(domain, error->code, network_available)
                          : std::nullopt;
  if (!reason) {
    // A retry that a newer load cancelled leaves the page waiting for
    // nothing unless that load is a retry too: looked at once it has begun.
    check_pending_retry();
    return FALSE;
  }
  Failure failure = begin_failure(failed);
  failure.values.detail = gerror_message(error, "");
  if (tls_uri == failed && tls_flags) {
    failure.values.reason = failed_load::certificate_text(tls_flags, failure.values.host);
    show(failure.values);
    return TRUE;
  }
  failure.direct = *reason;
  failure.proxied = failed_load::reason_for(domain, error->code, network_available, true).value_or(*reason);
  say(std::move(failure));
  return TRUE;
}

bool FailedLoads::on_error_answer(const char* uri, unsigned status, bool has_headers) {
  const std::string failed(or_empty(uri));
  if (page().empty() || status < 400 || !failed_load::is_retry_target(failed)) return false;
  Failure failure = begin_failure(failed);
  // TRANSLATORS: %u is an HTTP status code, such as 503.
  failure.values.detail = i18n::format(i18n::tr("The answer had the status %u."), {std::to_string(status)});
  failure.direct = failed_load::error_answer_reason(failed, has_headers, false);
  failure.proxied = failed_load::error_answer_reason(failed, has_headers, true);
  say(std::move(failure));
  return true;
}

FailedLoads::Failure FailedLoads::begin_failure(const std::string& failed) {
  // What is tried again: the failed address, unless it was a form that
  // posted, which is never sent twice; then the page the user was on.
  std::string target = failed;
  if (failed == navigation_uri_ && !navigation_resendable_) {
    target = failed_load::is_retry_target(last_web_page_) ? last_web_page_ : std::string();
  }
  // A retry that failed again waits longer; another address starts over.
  if (target != retry_url_) attempt_ = 0;
  if (!target.empty()) last_target_ = target;
  retry_url_ = std::move(target);

  Failure failure;
  failure.values.url = failed;
  failure.values.host = failed_load::other_host(failed, service_url_);
  if (!retry_url_.empty()) {
    failure.values.retry_seconds = failed_load::retry_delay(backoff_, attempt_);
    if (attempt_ < 32) ++attempt_;
  }
  return failure;
}

void FailedLoads::say(Failure failure) {
  if (failed_load::may_be_proxy(failure.direct)) {
    look_up_proxy(std::move(failure));
    return;
  }
  failure.values.reason = failed_load::reason_text(failure.direct, failure.values.host);
  show(failure.values);
}

// Whether the failed address went through a proxy server, and which, is
// asked of the same resolver the engine's network process uses (the
// environment's or the desktop's settings): the engine reports a proxy that
// is down with the codes of a site that is. The answer may take a while (a
// proxy auto-configuration script), so the page goes up when it comes.
struct FailedLoads::ProxyLookup {
  FailedLoads* self;
  Failure failure;
};

void FailedLoads::look_up_proxy(Failure failure) {
  cancel_proxy_lookup();
  lookup_ = runtime::GRef<GCancellable>::adopt(g_cancellable_new());
  const std::string uri = failure.values.url;
  auto* lookup = new ProxyLookup{this, std::move(failure)};
  GProxyResolver* resolver = resolver_ ? resolver_ : g_proxy_resolver_get_default();
  g_proxy_resolver_lookup_async(resolver, uri.c_str(), lookup_.get(), &on_proxy_found, lookup);
}

void FailedLoads::on_proxy_found(GObject* resolver, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ProxyLookup> lookup(static_cast<ProxyLookup*>(data));
  g_autoptr(GError) error = nullptr;
  g_auto(GStrv) proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(resolver), result, &error);
  // Cancelled: a newer failure or load took its place, or the window is
  // gone, and `self` with it.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  FailedLoads* self = lookup->self;
  self->lookup_.reset();
  Failure& failure = lookup->failure;
  const std::string proxy = proxies && proxies[0] ? failed_load::proxy_name(proxies[0]) : std::string();
  const auto reason = proxy.empty() ? failure.direct : failure.proxied;
  failure.values.reason = failed_load::reason_text(reason, failure.values.host, proxy);
  self->show(failure.values);
}

void FailedLoads::show(const failed_load::PageValues& values) {
  shown_values_ = values;
  cancel_timer();
  // Each time at an address of its own, so that the history holds each
  // failure apart; what it shows it asks of the window (page_values).
  shown_address_ = concat(page(), "?shown=", std::to_string(++shown_count_));
  shown_page_.load_own_page(shown_address_);
  if (values.retry_seconds) arm_timer(*values.retry_seconds);
}

Json FailedLoads::page_values() const {
  if (!showing_page()) return nullptr;
  return failed_load::page_values(shown_values_);
}

void FailedLoads::on_committed() {
  if (showing_page()) {
    if (retry_url_.empty()) adopt_page(shown_page_.committed() == shown_address_);
    return;
  }
  // Any page other than ours ends the recovery: the retry arrived, or the
  // user is elsewhere.
  cancel_proxy_lookup();
  const std::string& uri = shown_page_.committed();
  if (failed_load::is_retry_target(uri)) last_web_page_ = uri;
  if (retry_url_.empty()) return;
  retry_url_.clear();
  attempt_ = 0;
  cancel_timer();
}

void FailedLoads::adopt_page(bool as_put_up) {
  // The page came back with nothing waiting for it: as the address that
  // the crash page reloads, or put up for a failure that left nothing to
  // send again (a form that posted). It must not be a dead end, so what it
  // offers to try again is the last address this window showed itself,
  // else the last one it tried to recover, with the last failure's words
  // and countdown: all of it the window's own.
  retry_url_ = !last_web_page_.empty() ? last_web_page_ : last_target_;
  attempt_ = 0;
  cancel_timer();
  if (retry_url_.empty()) {
    if (as_put_up) return;
    // An address of the page that the window did not put up, and no
    // failure seen: the page has nothing true to say, and stands for the
    // service, which is loaded instead.
    shown_values_ = {};
    if (failed_load::is_retry_target(service_url_)) webkit_web_view_load_uri(view_, service_url_.c_str());
    return;
  }
  if (!as_put_up) {
    shown_values_.url = retry_url_;
    shown_values_.host = failed_load::other_host(retry_url_, service_url_);
  }
  if (shown_values_.retry_seconds) arm_timer(*shown_values_.retry_seconds);
}

void FailedLoads::on_network_changed(gboolean available) {
  if (!available || retry_url_.empty()) return;
  // A network that came back or changed is the best moment to try, and the
  // backoff starts over from there.
  attempt_ = 0;
  retry();
}

bool FailedLoads::retry_now() {
  if (retry_url_.empty() || !showing_page()) return false;
  retry();
  return true;
}

void FailedLoads::retry() {
  cancel_timer();
  // A proxy lookup still under way would put the page up again over this
  // retry when it answers.
  cancel_proxy_lookup();
  webkit_web_view_load_uri(view_, retry_url_.c_str());
}

void FailedLoads::cancel_proxy_lookup() {
  if (lookup_) g_cancellable_cancel(std::exchange(lookup_, {}).get());
}

void FailedLoads::check_pending_retry() {
  // From the main loop, after whatever load cancelled the last one has
  // started: nothing is loading and no retry is armed while our page waits
  // for one, so the page is put up again with its countdown.
  // A page that shows no countdown (one that came back with nothing
  // waiting) has no retry of its own to lose.
  if (idle_ || timer_ || retry_url_.empty() || !showing_page() || !shown_values_.retry_seconds) return;
  idle_ = runtime::SourceId(g_idle_add(&on_idle_check, this));
}

gboolean FailedLoads::on_idle_check(gpointer self) {
  auto* f = static_cast<FailedLoads*>(self);
  f->idle_.forget();
  if (f->timer_ || f->lookup_ || f->retry_url_.empty() || !f->showing_page() || webkit_web_view_is_loading(f->view_)) {
    return G_SOURCE_REMOVE;
  }
  failed_load::PageValues values = f->shown_values_;
  if (!values.retry_seconds) values.retry_seconds = failed_load::retry_delay(f->backoff_, f->attempt_);
  f->show(values);
  return G_SOURCE_REMOVE;
}

void FailedLoads::arm_timer(unsigned seconds) {
  timer_ = runtime::SourceId(g_timeout_add_full(G_PRIORITY_DEFAULT, seconds * 1000, &on_timer, this, nullptr));
}

gboolean FailedLoads::on_timer(gpointer self) {
  auto* f = static_cast<FailedLoads*>(self);
  f->timer_.forget();
  if (!f->retry_url_.empty()) f->retry();
  return G_SOURCE_REMOVE;
}

void FailedLoads::cancel_timer() { timer_.reset(); }

}  // namespace pane::window
