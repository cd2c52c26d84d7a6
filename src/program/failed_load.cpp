#include "program/failed_load.hpp"

#include <gio/gio.h>

#include <array>

#include "config/url.hpp"
#include "support/concat.hpp"
#include "support/i18n.hpp"

namespace pane::failed_load {

namespace {

// libsoup 2 reports transport failures as its own status codes, which
// WebKit passes on as the error code in this domain.
constexpr std::string_view kSoupDomain = "soup-http-error-quark";
enum SoupStatus {
  SoupCancelled = 1,
  SoupCantResolve = 2,
  SoupCantResolveProxy = 3,
  SoupCantConnect = 4,
  SoupCantConnectProxy = 5,
  SoupSslFailed = 6,
  SoupIoError = 7,
  SoupTlsFailed = 11,
};

// The engine's own domains; every policy, plug-in and download error is the
// engine's business (a download or a refused MIME type is not a failure to
// reach the service), and only its network errors are ours.
constexpr std::string_view kWebKitNetwork = "WebKitNetworkError";
constexpr int kWebKitCancelled = 302;

Reason offline_or(Reason reason, bool network_available) { return network_available ? reason : Reason::NoNetwork; }

}  // namespace

namespace {

std::optional<Reason> direct_reason(std::string_view domain, int code, bool network_available) {
  if (domain == kSoupDomain) {
    switch (code) {
      case SoupCancelled: return std::nullopt;
      case SoupCantResolve: return offline_or(Reason::NameNotResolved, network_available);
      case SoupCantConnect: return offline_or(Reason::Refused, network_available);
      case SoupCantResolveProxy:
      case SoupCantConnectProxy: return offline_or(Reason::ProxyUnreachable, network_available);
      case SoupSslFailed:
      case SoupTlsFailed: return Reason::Certificate;
      case SoupIoError: return Reason::Reset;
      default: return Reason::Other;
    }
  }
  if (domain == g_quark_to_string(G_IO_ERROR)) {
    switch (code) {
      case G_IO_ERROR_CANCELLED: return std::nullopt;
      case G_IO_ERROR_TIMED_OUT: return Reason::TimedOut;
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE: return Reason::NoNetwork;
      case G_IO_ERROR_CONNECTION_REFUSED: return Reason::Refused;
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_NOT_CONNECTED: return Reason::Reset;
      case G_IO_ERROR_PROXY_FAILED:
      case G_IO_ERROR_PROXY_AUTH_FAILED:
      case G_IO_ERROR_PROXY_NEED_AUTH:
      case G_IO_ERROR_PROXY_NOT_ALLOWED: return Reason::ProxyFailed;
      default: return Reason::Other;
    }
  }
  if (domain == g_quark_to_string(G_RESOLVER_ERROR)) return offline_or(Reason::NameNotResolved, network_available);
  if (domain == g_quark_to_string(G_TLS_ERROR)) {
    return code == G_TLS_ERROR_BAD_CERTIFICATE ? Reason::Certificate : Reason::Other;
  }
  if (domain == kWebKitNetwork) {
    if (code == kWebKitCancelled) return std::nullopt;
    return Reason::Other;
  }
  if (domain.starts_with("WebKit")) return std::nullopt;
  return Reason::Other;
}

}  // namespace

std::optional<Reason> reason_for(std::string_view domain, int code, bool network_available, bool through_proxy) {
  const auto reason = direct_reason(domain, code, network_available);
  // Through a proxy, both engines report the proxy's refusal, or its name
  // that was not found, with the codes of a direct connection.
  if (through_proxy && (reason == Reason::NameNotResolved || reason == Reason::Refused)) {
    return Reason::ProxyUnreachable;
  }
  return reason;
}

bool may_be_proxy(Reason reason) {
  switch (reason) {
    case Reason::NameNotResolved:
    case Reason::Refused:
    case Reason::ProxyUnreachable:
    case Reason::ProxyFailed:
    case Reason::ErrorAnswer: return true;
    default: return false;
  }
}

Reason error_answer_reason(std::string_view url, bool answer_has_headers, bool through_proxy) {
  // A proxy server that will not open an https tunnel answers in the
  // site's place, and the engine hands the web view its status alone: no
  // header of the proxy's answer comes with it. A site's own answer through
  // a working tunnel always has some.
  return through_proxy && url.starts_with("https:") && !answer_has_headers ? Reason::ProxyFailed : Reason::ErrorAnswer;
}

std::string proxy_name(std::string_view proxy_uri) {
  const auto uri = Url::parse(proxy_uri);
  if (!uri || uri->host().empty()) return {};
  // A proxy server is named as its settings write it.
  const std::string& host = uri->host_as_written();
  std::string name = host.find(':') != std::string::npos ? concat("[", host, "]") : host;
  if (const auto port = uri->port_as_written(); port && *port > 0) append_all(name, ":", std::to_string(*port));
  return name;
}

namespace {

using i18n::format;
using i18n::tr;

std::string proxy_text(Reason reason, std::string_view host, std::string_view proxy) {
  // The catalog in use is looked up once for both names.
  const bool right_to_left = i18n::current_language().right_to_left;
  const std::string server = i18n::isolate(proxy, right_to_left);
  if (reason == Reason::ProxyUnreachable) {
    if (proxy.empty()) return tr("The proxy server could not be reached. Check this computer's proxy settings.");
    // TRANSLATORS: %s is a proxy server's name and port, such as 127.0.0.1:3128.
    return format(tr("The proxy server %s could not be reached. Check this computer's proxy settings."), {server});
  }
  if (host.empty()) {
    if (proxy.empty()) return tr("The proxy server could not connect to the service.");
    return format(tr("The proxy server %s could not connect to the service."), {server});
  }
  const std::string site = i18n::isolate(host, right_to_left);
  if (proxy.empty()) return format(tr("The proxy server could not connect to %s."), {site});
  // TRANSLATORS: %1$s is the proxy server, %2$s the site it could not reach.
  return format(tr("The proxy server %1$s could not connect to %2$s."), {server, site});
}

const char* service_text(Reason reason) {
  switch (reason) {
    case Reason::NoNetwork: return tr("This computer is not connected to a network.");
    case Reason::NameNotResolved:
      return tr("The service's address could not be found. The network may not be ready yet.");
    case Reason::Refused: return tr("The service did not accept the connection.");
    case Reason::Reset: return tr("The connection to the service was interrupted.");
    case Reason::TimedOut: return tr("The service took too long to answer.");
    case Reason::Certificate: return tr("The service's certificate is not valid, so the connection is not safe.");
    case Reason::ErrorAnswer: return tr("The service answered with an error.");
    case Reason::ProxyUnreachable:
    case Reason::ProxyFailed:
    case Reason::Other: break;
  }
  return tr("The connection to the service failed.");
}

// %s: the name of a site, such as docs.example.org.
const char* host_pattern(Reason reason) {
  switch (reason) {
    case Reason::NoNetwork: return tr("This computer is not connected to a network.");
    case Reason::NameNotResolved: return tr("The address of %s could not be found. The network may not be ready yet.");
    case Reason::Refused: return tr("%s did not accept the connection.");
    case Reason::Reset: return tr("The connection to %s was interrupted.");
    case Reason::TimedOut: return tr("%s took too long to answer.");
    case Reason::Certificate: return tr("The certificate of %s is not valid, so the connection is not safe.");
    case Reason::ErrorAnswer: return tr("%s answered with an error.");
    case Reason::ProxyUnreachable:
    case Reason::ProxyFailed:
    case Reason::Other: break;
  }
  return tr("The connection to %s failed.");
}

}  // namespace

std::string reason_text(Reason reason, std::string_view host, std::string_view proxy) {
  if (reason == Reason::ProxyUnreachable || reason == Reason::ProxyFailed) return proxy_text(reason, host, proxy);
  if (host.empty()) return service_text(reason);
  return format(host_pattern(reason), {i18n::isolate(host)});
}

std::string certificate_text(unsigned flags, std::string_view host) {
  static constexpr std::array<std::pair<unsigned, const char*>, 7> kProblems{{
      {G_TLS_CERTIFICATE_UNKNOWN_CA, i18n::noop("it is not signed by a known authority")},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, i18n::noop("it was issued for another name")},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, i18n::noop("it is not valid yet")},
      {G_TLS_CERTIFICATE_EXPIRED, i18n::noop("it has expired")},
      {G_TLS_CERTIFICATE_REVOKED, i18n::noop("it has been revoked")},
      {G_TLS_CERTIFICATE_INSECURE, i18n::noop("it uses an insecure algorithm")},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, i18n::noop("it could not be checked")},
  }};
  std::string problems;
  for (const auto& [bit, words] : kProblems) {
    if (!(flags & bit)) continue;
    // TRANSLATORS: between two problems of a certificate, as in "it has
    // expired; it was issued for another name".
    if (!problems.empty()) problems += i18n::ctr("list of certificate problems", "; ");
    problems += tr(words);
  }
  if (problems.empty()) return reason_text(Reason::Certificate, host);
  if (host.empty()) {
    // TRANSLATORS: %s lists what is wrong with the certificate, such as
    // "it has expired".
    return format(tr("The service's certificate is not valid: %s."), {problems});
  }
  // TRANSLATORS: %1$s is the name of a site, %2$s lists what is wrong with
  // its certificate, such as "it has expired".
  return format(tr("The certificate of %1$s is not valid: %2$s."), {i18n::isolate(host), problems});
}

namespace {

// The lower-case host of an address; empty when it has none.
std::string host_of(std::string_view url) {
  auto parsed = Url::parse(url);
  return parsed ? parsed->host() : std::string();
}

}  // namespace

std::string other_host(std::string_view url, std::string_view service_url) {
  std::string host = host_of(url);
  if (host.empty() || host == host_of(service_url)) return {};
  return host;
}

bool is_retry_target(std::string_view url) {
  const auto parsed = Url::parse(url);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https") && !parsed->host().empty();
}

unsigned retry_delay(const Backoff& backoff, unsigned attempt) {
  unsigned delay = backoff.first_seconds;
  for (unsigned i = 0; i < attempt && delay < backoff.max_seconds; ++i) delay *= 2;
  return delay < backoff.max_seconds ? delay : backoff.max_seconds;
}

Json page_values(const PageValues& values) {
  Json json = Json::object();
  json["url"] = values.url;
  json["reason"] = values.reason;
  json["detail"] = values.detail;
  json["host"] = values.host;
  json["retry"] = values.retry_seconds ? Json(*values.retry_seconds) : Json(nullptr);
  return json;
}

}  // namespace pane::failed_load
