// What the window tells a user when a page of the service cannot be loaded,
// and when it tries again: the engine's error in plain words, the values the
// page that says so shows, and the backoff between automatic retries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace pane::failed_load {

enum class Reason {
  NoNetwork,
  NameNotResolved,
  Refused,
  Reset,
  TimedOut,
  Certificate,
  ProxyUnreachable,  // the proxy server's name or the server itself
  ProxyFailed,       // the proxy server answered, and would not or could not connect on
  ErrorAnswer,       // an error status with nothing the web view can show
  Other,
};

// The reason for a top-frame load error (the GError's domain name and
// code), or nothing when the error is not a failure to reach the service:
// a load that a newer navigation or a download cancelled, or one that the
// engine's policy stopped. Errors that also come from a machine without a
// network say so when the network is known to be down. `through_proxy`:
// the load's address goes through a proxy server, so every connection it
// made was to that server, and a name that was not found or a connection
// that was refused is the proxy's, not the site's.
std::optional<Reason> reason_for(std::string_view domain, int code, bool network_available, bool through_proxy = false);

// Whether a load that failed for `reason` may have failed at a proxy
// server: the window asks the proxy resolver before it says which.
bool may_be_proxy(Reason reason);

// The reason for an error answer to `url` with nothing the web view can
// show: the proxy's, when its https tunnel failed (the answer then has no
// header at all), else the site's.
Reason error_answer_reason(std::string_view url, bool answer_has_headers, bool through_proxy);

// The proxy server of a proxy address as the proxy resolver gives it
// ("http://user:secret@proxy.example:3128"): its host and port, never the
// credentials. Empty for "direct://" and for an address without a host.
std::string proxy_name(std::string_view proxy_uri);

// One sentence for a user. `host` names the site that could not be
// reached; empty, the sentence speaks of the service. `proxy` names the
// proxy server of the proxy reasons (proxy_name); empty, it is unnamed.
std::string reason_text(Reason reason, std::string_view host = {}, std::string_view proxy = {});

// What is wrong with a certificate, from GTlsCertificateFlags bits; `host`
// as for reason_text.
std::string certificate_text(unsigned flags, std::string_view host = {});

// The host of `url` when it is not the host of `service_url`: the name a
// failed-load page gives the site it could not reach. Empty for the
// service itself, and for an address without a host.
std::string other_host(std::string_view url, std::string_view service_url);

// Only http and https loads are retried: never a script, file or app URL.
bool is_retry_target(std::string_view url);

struct Backoff {
  unsigned first_seconds = 2;
  unsigned max_seconds = 60;
};

// Seconds before automatic retry number `attempt` (0 first): doubling from
// the first delay, never above the maximum.
unsigned retry_delay(const Backoff& backoff, unsigned attempt);

struct PageValues {
  std::string url;     // the address that failed
  std::string reason;  // reason_text or certificate_text
  std::string detail;  // the engine's own message
  std::string host;    // other_host: the site named instead of the service
  std::optional<unsigned> retry_seconds;
};

// What the failed-load page shows, as the window answers the page's
// "offlinePage" request: {"url", "reason", "detail", "host", "retry"}, the
// countdown a number of seconds or null. The page takes nothing from its
// own address: a page or a server could have chosen that.
Json page_values(const PageValues& values);

}  // namespace pane::failed_load
