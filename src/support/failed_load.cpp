/*
 * Turns a failed page load into a reason, a sentence for the user and the address of a page that
 * shows it. An error's domain and code are first reduced to a Reason, corrected for a missing
 * network or a proxy in between; the text functions then word that Reason. The address carries the
 * values as an escaped query, and the retry count can be read back from such an address. Nothing
 * here keeps state, so each result depends on the arguments alone.
 */
#include "support/failed_load.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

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

// With no network, a failed lookup or connection says nothing about the service or proxy, so the
// missing network is reported instead.
Reason offline_or(Reason reason, bool network_available) { return network_available ? reason : Reason::NoNetwork; }

std::string escape(std::string_view text) {
  const std::string copy(text);
  // With no extra characters allowed and UTF-8 not let through, everything outside the unreserved
  // set is percent-encoded: `a b&c` becomes `a%20b%26c`, so a value cannot end its own query
  // parameter.
  g_autofree char* escaped = g_uri_escape_string(copy.c_str(), nullptr, FALSE);
  return std::string(escaped);
}

}  // namespace

namespace {

// An empty result means there is no failure to show, as for a cancelled load; an unknown domain or
// code still gives Reason::Other. Domains are compared as text, so the caller needs no quark.
std::optional<Reason> classify_error(std::string_view domain, int code, bool network_available) {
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
    // The network flag is not consulted for these codes: an unreachable host or network is
    // NoNetwork by itself, and a refusal stays Refused even when the flag says offline.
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
  // Must come before the prefix test below, which also matches this domain and would silence its
  // errors.
  if (domain == kWebKitNetwork) {
    if (code == kWebKitCancelled) return std::nullopt;
    return Reason::Other;
  }
  if (domain.starts_with("WebKit")) return std::nullopt;
  return Reason::Other;
}

}  // namespace

std::optional<Reason> classify(std::string_view domain, int code, bool network_available, bool through_proxy) {
  // The network check has already run by now, so being offline wins over blaming the proxy:
  // libsoup code 2 through a proxy gives ProxyUnreachable with a network, but stays NoNetwork
  // without one. An empty optional equals neither reason and passes through unchanged.
  const auto reason = classify_error(domain, code, network_available);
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
    // ErrorAnswer counts too, because error_answer_reason() gives it for a plain http address even
    // when the answer came through a proxy.
    case Reason::ErrorAnswer: return true;
    default: return false;
  }
}

Reason error_answer_reason(std::string_view url, bool answer_has_headers, bool through_proxy) {
  // A proxy server that will not open an https tunnel answers in the
  // site's place, and the engine hands the web view its status alone: no
  // header of the proxy's answer comes with it. A site's own answer through
  // a working tunnel always has some.
  return through_proxy && url.starts_with("https:") && !answer_has_headers ? Reason::ProxyFailed
                                                                          : Reason::ErrorAnswer;
}

// Builds the name from host and port only, so a user name or password in the proxy address never
// reaches the text. An address that does not parse, or has no host, gives an empty name, which
// proxy_text() words as plain "The proxy server".
std::string proxy_name(std::string_view proxy_uri) {
  const std::string copy(proxy_uri);
  g_autoptr(GUri) uri = g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr);
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  if (!host || !*host) return {};
  std::string name = std::strchr(host, ':') ? "[" + std::string(host) + "]" : std::string(host);
  if (g_uri_get_port(uri) > 0) name += ":" + std::to_string(g_uri_get_port(uri));
  return name;
}

namespace {

std::string proxy_text(Reason reason, std::string_view host, std::string_view proxy) {
  const std::string server = proxy.empty() ? std::string("The proxy server") : "The proxy server " + std::string(proxy);
  if (reason == Reason::ProxyUnreachable) return server + " could not be reached. Check this computer's proxy settings.";
  return server + " could not connect to " + (host.empty() ? std::string("the service") : std::string(host)) + ".";
}

}  // namespace

std::string reason_text(Reason reason, std::string_view host, std::string_view proxy) {
  // Proxy reasons leave here, before the host is looked at, since their text names the proxy; the
  // switches below list them only to fall through to the general sentence.
  if (reason == Reason::ProxyUnreachable || reason == Reason::ProxyFailed) return proxy_text(reason, host, proxy);
  if (host.empty()) {
    switch (reason) {
      case Reason::NoNetwork: return "This computer is not connected to a network.";
      case Reason::NameNotResolved:
        return "The service's address could not be found. The network may not be ready yet.";
      case Reason::Refused: return "The service did not accept the connection.";
      case Reason::Reset: return "The connection to the service was interrupted.";
      case Reason::TimedOut: return "The service took too long to answer.";
      case Reason::Certificate: return "The service's certificate is not valid, so the connection is not safe.";
      case Reason::ErrorAnswer: return "The service answered with an error.";
      case Reason::ProxyUnreachable:
      case Reason::ProxyFailed:
      case Reason::Other: break;
    }
    return "The connection to the service failed.";
  }
  const std::string h(host);
  switch (reason) {
    case Reason::NoNetwork: return "This computer is not connected to a network.";
    case Reason::NameNotResolved:
      return "The address of " + h + " could not be found. The network may not be ready yet.";
    case Reason::Refused: return h + " did not accept the connection.";
    case Reason::Reset: return "The connection to " + h + " was interrupted.";
    case Reason::TimedOut: return h + " took too long to answer.";
    case Reason::Certificate: return "The certificate of " + h + " is not valid, so the connection is not safe.";
    case Reason::ErrorAnswer: return h + " answered with an error.";
    case Reason::ProxyUnreachable:
    case Reason::ProxyFailed:
    case Reason::Other: break;
  }
  return "The connection to " + h + " failed.";
}

// `flags` is a set of GTlsCertificateFlags bits, and each known one adds its words in table order.
// Bad identity plus expired for example.org reads "The certificate of example.org is not valid: it
// was issued for another name; it has expired."
std::string certificate_text(unsigned flags, std::string_view host) {
  static constexpr std::array<std::pair<unsigned, std::string_view>, 7> kProblems{{
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "it is not signed by a known authority"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "it was issued for another name"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "it is not valid yet"},
      {G_TLS_CERTIFICATE_EXPIRED, "it has expired"},
      {G_TLS_CERTIFICATE_REVOKED, "it has been revoked"},
      {G_TLS_CERTIFICATE_INSECURE, "it uses an insecure algorithm"},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "it could not be checked"},
  }};
  std::string text =
      host.empty() ? std::string("The service's certificate") : "The certificate of " + std::string(host);
  text += " is not valid";
  bool first = true;
  for (const auto& [bit, words] : kProblems) {
    if (!(flags & bit)) continue;
    text += first ? ": " : "; ";
    text += words;
    first = false;
  }
  // `first` is still true when no known bit was set; the sentence then ends with the general
  // warning instead of a list.
  text += first ? ", so the connection is not safe." : ".";
  return text;
}

namespace {

// The lower-case host of an address; empty when it has none.
std::string host_of(std::string_view url) {
  const std::string copy(url);
  g_autoptr(GUri) uri = g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr);
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  if (!host) return {};
  g_autofree char* lower = g_ascii_strdown(host, -1);
  return lower;
}

}  // namespace

std::string other_host(std::string_view url, std::string_view service_url) {
  std::string host = host_of(url);
  if (host.empty() || host == host_of(service_url)) return {};
  return host;
}

bool is_retry_target(std::string_view url) {
  const std::string copy(url);
  g_autoptr(GUri) uri = g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const std::string_view scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  return (scheme == "http" || scheme == "https") && host && *host;
}

unsigned retry_delay(const Backoff& backoff, unsigned attempt) {
  unsigned delay = backoff.first_seconds;
  // Doubles once per earlier attempt and stops at the cap. With 2 seconds first and 60 at most,
  // attempts 0 to 5 wait 2, 4, 8, 16, 32 and 60 seconds, the last cut down from 64.
  for (unsigned i = 0; i < attempt && delay < backoff.max_seconds; ++i) delay *= 2;
  return delay < backoff.max_seconds ? delay : backoff.max_seconds;
}

bool is_page_url(std::string_view uri, std::string_view page) {
  // The prefix must end where the path ends: `offline.html?url=x` is the page `offline.html`,
  // `offline.html.bak` is not. An empty page is refused first because every address starts with
  // it.
  return !page.empty() && uri.starts_with(page) &&
         (uri.size() == page.size() || uri[page.size()] == '?' || uri[page.size()] == '#');
}

std::optional<unsigned> shown_retry_seconds(std::string_view page_uri, const Backoff& backoff) {
  const std::string copy(page_uri);
  // The query must stay encoded until it is split. A failed address containing `&retry=9` travels
  // as `%26retry%3D9`; decoded too early, it would be taken for the page's own retry parameter.
  // g_uri_parse_params() decodes each value after splitting.
  g_autoptr(GUri) uri = g_uri_parse(copy.c_str(), G_URI_FLAGS_ENCODED_QUERY, nullptr);
  const char* query = uri ? g_uri_get_query(uri) : nullptr;
  if (!query) return std::nullopt;
  g_autoptr(GHashTable) params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
  const auto* text = params ? static_cast<const char*>(g_hash_table_lookup(params, "retry")) : nullptr;
  // The page counts down only from one to four digits (offline.js).
  if (!text || !*text || std::strlen(text) > 4 || std::strspn(text, "0123456789") != std::strlen(text)) {
    return std::nullopt;
  }
  const unsigned seconds = static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  // Four digits cannot overflow the conversion. With a cap of 60, `0` becomes 1 and `9999` becomes
  // 60; the cap must be at least 1, as std::clamp requires its bounds in order.
  return std::clamp(seconds, 1u, backoff.max_seconds);
}

// `page` must have no query or fragment of its own, since `?url=` is appended directly. Host and
// retry are left out when unset, and shown_retry_seconds() then finds no countdown.
std::string page_url(std::string_view page, const PageValues& values) {
  std::string url(page);
  url += "?url=" + escape(values.url);
  url += "&reason=" + escape(values.reason);
  url += "&detail=" + escape(values.detail);
  if (!values.host.empty()) url += "&host=" + escape(values.host);
  if (values.retry_seconds) url += "&retry=" + std::to_string(*values.retry_seconds);
  return url;
}

}  // namespace pane::failed_load
