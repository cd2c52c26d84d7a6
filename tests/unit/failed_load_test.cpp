#include "program/failed_load.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pane::failed_load {
namespace {

TEST(FailedLoad, ClassifiesTheEngineErrorsIntoReasons) {
  const std::string io = g_quark_to_string(G_IO_ERROR);
  const std::string resolver = g_quark_to_string(G_RESOLVER_ERROR);
  const std::string tls = g_quark_to_string(G_TLS_ERROR);
  const struct {
    std::string domain;
    int code;
    bool network;
    std::optional<Reason> expected;
    bool through_proxy = false;
  } cases[] = {
      // libsoup 2's status codes, as the 4.0 engine reports them.
      {"soup-http-error-quark", 2, true, Reason::NameNotResolved},
      {"soup-http-error-quark", 2, false, Reason::NoNetwork},
      {"soup-http-error-quark", 4, true, Reason::Refused},
      {"soup-http-error-quark", 4, false, Reason::NoNetwork},
      {"soup-http-error-quark", 3, true, Reason::ProxyUnreachable},  // the proxy's name
      {"soup-http-error-quark", 5, true, Reason::ProxyUnreachable},  // the proxy
      {"soup-http-error-quark", 5, false, Reason::NoNetwork},
      {"soup-http-error-quark", 6, true, Reason::Certificate},
      {"soup-http-error-quark", 11, true, Reason::Certificate},  // TLS failed
      {"soup-http-error-quark", 7, true, Reason::Reset},
      {"soup-http-error-quark", 10, true, Reason::Other},
      {"soup-http-error-quark", 1, true, std::nullopt},  // cancelled
      // GIO's own errors, as libsoup 3 passes them on.
      {io, G_IO_ERROR_CONNECTION_REFUSED, true, Reason::Refused},
      {io, G_IO_ERROR_CONNECTION_CLOSED, true, Reason::Reset},
      {io, G_IO_ERROR_NOT_CONNECTED, true, Reason::Reset},
      {io, G_IO_ERROR_TIMED_OUT, true, Reason::TimedOut},
      {io, G_IO_ERROR_NETWORK_UNREACHABLE, true, Reason::NoNetwork},
      {io, G_IO_ERROR_HOST_UNREACHABLE, true, Reason::NoNetwork},
      {io, G_IO_ERROR_FAILED, true, Reason::Other},
      {io, G_IO_ERROR_CANCELLED, true, std::nullopt},
      {resolver, G_RESOLVER_ERROR_NOT_FOUND, true, Reason::NameNotResolved},
      {resolver, G_RESOLVER_ERROR_TEMPORARY_FAILURE, false, Reason::NoNetwork},
      {tls, G_TLS_ERROR_BAD_CERTIFICATE, true, Reason::Certificate},
      {tls, G_TLS_ERROR_HANDSHAKE, true, Reason::Other},
      // The engine's: a newer navigation, a download, a policy decision.
      {"WebKitNetworkError", 302, true, std::nullopt},
      {"WebKitNetworkError", 399, true, Reason::Other},
      {"WebKitPolicyError", 102, true, std::nullopt},
      {"WebKitPolicyError", 103, true, std::nullopt},
      {"WebKitDownloadError", 400, true, std::nullopt},
      {"some-other-quark", 1, true, Reason::Other},
      // A proxy that answered and would not connect on.
      {io, G_IO_ERROR_PROXY_FAILED, true, Reason::ProxyFailed},
      {io, G_IO_ERROR_PROXY_NOT_ALLOWED, true, Reason::ProxyFailed},
      {io, G_IO_ERROR_PROXY_NEED_AUTH, true, Reason::ProxyFailed},
      {io, G_IO_ERROR_PROXY_AUTH_FAILED, true, Reason::ProxyFailed},
      // Through a proxy, both engines report the proxy that is down with
      // the codes of a direct connection (4.0: "Could not connect to proxy
      // server 127.0.0.1: Connection refused" as libsoup 2's 4); what the
      // proxy cannot know stays as it was.
      {"soup-http-error-quark", 4, true, Reason::ProxyUnreachable, true},
      {"soup-http-error-quark", 2, true, Reason::ProxyUnreachable, true},
      {"soup-http-error-quark", 2, false, Reason::NoNetwork, true},
      {io, G_IO_ERROR_CONNECTION_REFUSED, true, Reason::ProxyUnreachable, true},
      {resolver, G_RESOLVER_ERROR_NOT_FOUND, true, Reason::ProxyUnreachable, true},
      {io, G_IO_ERROR_TIMED_OUT, true, Reason::TimedOut, true},
      {io, G_IO_ERROR_CONNECTION_CLOSED, true, Reason::Reset, true},
      {tls, G_TLS_ERROR_BAD_CERTIFICATE, true, Reason::Certificate, true},
      {io, G_IO_ERROR_CANCELLED, true, std::nullopt, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reason_for(c.domain, c.code, c.network, c.through_proxy), c.expected)
        << c.domain << " " << c.code << " " << c.network << " " << c.through_proxy;
    if (c.expected) {
      // What the window asks the proxy resolver about: every reason that
      // a proxy can turn into a proxy reason.
      const auto direct = reason_for(c.domain, c.code, c.network);
      EXPECT_EQ(may_be_proxy(*direct), direct != reason_for(c.domain, c.code, c.network, true) ||
                                           *direct == Reason::ProxyUnreachable || *direct == Reason::ProxyFailed)
          << c.domain << " " << c.code;
    }
  }
}

TEST(FailedLoad, ReasonTextsAreDistinctSentences) {
  // Each reason in its own words, for the service and for another site; a
  // user who cannot tell two failures apart cannot act on either.
  const struct {
    Reason reason;
    std::string_view service;
    std::string_view other_site;
  } cases[] = {
      {Reason::NoNetwork, "This computer is not connected to a network.",
       "This computer is not connected to a network."},
      {Reason::NameNotResolved, "The service's address could not be found. The network may not be ready yet.",
       "The address of example.org could not be found. The network may not be ready yet."},
      {Reason::Refused, "The service did not accept the connection.", "example.org did not accept the connection."},
      {Reason::Reset, "The connection to the service was interrupted.",
       "The connection to example.org was interrupted."},
      {Reason::TimedOut, "The service took too long to answer.", "example.org took too long to answer."},
      {Reason::Certificate, "The service's certificate is not valid, so the connection is not safe.",
       "The certificate of example.org is not valid, so the connection is not safe."},
      {Reason::ErrorAnswer, "The service answered with an error.", "example.org answered with an error."},
      {Reason::ProxyUnreachable, "The proxy server could not be reached. Check this computer's proxy settings.",
       "The proxy server could not be reached. Check this computer's proxy settings."},
      {Reason::ProxyFailed, "The proxy server could not connect to the service.",
       "The proxy server could not connect to example.org."},
      {Reason::Other, "The connection to the service failed.", "The connection to example.org failed."},
  };
  std::set<std::string> service_texts;
  std::set<std::string> other_site_texts;
  for (const auto& c : cases) {
    const std::string service = reason_text(c.reason);
    const std::string other_site = reason_text(c.reason, "example.org");
    EXPECT_EQ(service, c.service);
    EXPECT_EQ(other_site, c.other_site);
    EXPECT_TRUE(service_texts.insert(service).second) << "said twice: " << service;
    EXPECT_TRUE(other_site_texts.insert(other_site).second) << "said twice: " << other_site;
  }
}

TEST(FailedLoad, ProxyReasonsNameTheProxyServerAndNeverItsCredentials) {
  const struct {
    std::string_view proxy_uri;
    std::string_view name;
  } names[] = {
      {"http://127.0.0.1:3128", "127.0.0.1:3128"},
      {"http://user:secret@proxy.example.com:8080/", "proxy.example.com:8080"},
      {"socks5://[::1]:1080", "[::1]:1080"},
      {"http://proxy.example.com", "proxy.example.com"},
      {"direct://", ""},
      {"not a uri", ""},
  };
  for (const auto& n : names) EXPECT_EQ(proxy_name(n.proxy_uri), n.name) << n.proxy_uri;

  const struct {
    Reason reason;
    std::string_view host;
    std::string_view proxy;
    std::string_view expected;
  } texts[] = {
      {Reason::ProxyUnreachable, "", "127.0.0.1:3128",
       "The proxy server 127.0.0.1:3128 could not be reached. Check this computer's proxy settings."},
      {Reason::ProxyUnreachable, "example.org", "127.0.0.1:3128",
       "The proxy server 127.0.0.1:3128 could not be reached. Check this computer's proxy settings."},
      {Reason::ProxyUnreachable, "", "",
       "The proxy server could not be reached. Check this computer's proxy settings."},
      {Reason::ProxyFailed, "", "proxy.example.com:8080",
       "The proxy server proxy.example.com:8080 could not connect to the service."},
      {Reason::ProxyFailed, "example.org", "proxy.example.com:8080",
       "The proxy server proxy.example.com:8080 could not connect to example.org."},
      // The proxy is named only where the reason is the proxy's.
      {Reason::Refused, "", "127.0.0.1:3128", "The service did not accept the connection."},
  };
  for (const auto& t : texts) EXPECT_EQ(reason_text(t.reason, t.host, t.proxy), t.expected);
}

TEST(FailedLoad, CertificateTextNamesEveryProblemAndNeverOffersToIgnoreIt) {
  const struct {
    unsigned flags;
    std::string_view expected;
  } cases[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_BAD_IDENTITY,
       "The service's certificate is not valid: it is not signed by a known authority; it was issued for "
       "another name."},
      {G_TLS_CERTIFICATE_EXPIRED, "The service's certificate is not valid: it has expired."},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED | G_TLS_CERTIFICATE_REVOKED | G_TLS_CERTIFICATE_INSECURE |
           G_TLS_CERTIFICATE_GENERIC_ERROR,
       "The service's certificate is not valid: it is not valid yet; it has been revoked; it uses an insecure "
       "algorithm; it could not be checked."},
      {0, "The service's certificate is not valid, so the connection is not safe."},
      {1u << 20, "The service's certificate is not valid, so the connection is not safe."},
  };
  for (const auto& c : cases) EXPECT_EQ(certificate_text(c.flags), c.expected) << c.flags;
}

TEST(FailedLoad, RetriesOnlyHttpAndHttpsAddresses) {
  const struct {
    std::string_view url;
    bool retried;
  } cases[] = {
      {"https://app.zudedidovavaz.com/", true},
      {"http://127.0.0.1:8080/app/deep/link?x=1#top", true},
      {"HTTPS://Example.com/", true},
      // A query in a legacy 8-bit encoding is still an address of a site.
      {"https://shop.example.org/search?q=caf%E9", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)//http://x/", false},
      {"pane://localhost/offline.html", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"about:blank", false},
      {"http:///nohost", false},
      {"https://", false},
      {"/relative/path", false},
      {"", false},
      {"<img src=x onerror=alert(1)>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_retry_target(c.url), c.retried) << c.url;
}

TEST(FailedLoad, BackoffDoublesFromTwoSecondsUpToAMinute) {
  const Backoff standard;
  const std::vector<unsigned> expected{2, 4, 8, 16, 32, 60, 60, 60};
  for (unsigned attempt = 0; attempt < expected.size(); ++attempt) {
    EXPECT_EQ(retry_delay(standard, attempt), expected[attempt]) << attempt;
  }
  EXPECT_EQ(retry_delay(standard, 1000000), 60u);
  EXPECT_EQ(retry_delay(Backoff{3600, 3600}, 5), 3600u);
  EXPECT_EQ(retry_delay(Backoff{5, 7}, 1), 7u);
}

// The page shows what the window gives it, as data: awkward texts stay as
// they are, and a page put up without a countdown says so with null.
TEST(FailedLoad, ThePageIsGivenEveryValueAsData) {
  PageValues values;
  values.url = "http://h/a?b=c&d=e#f";
  values.reason = "It's <b>down</b> & \"out\"";
  values.detail = "100% \n";
  values.host = "h";
  values.retry_seconds = 4;
  EXPECT_EQ(page_values(values).dump(),
            R"({"url":"http://h/a?b=c&d=e#f","reason":"It's <b>down</b> & \"out\"","detail":"100% \n","host":"h",)"
            R"("retry":4})");
  values.retry_seconds.reset();
  EXPECT_TRUE(page_values(values)["retry"].is_null());
}

// An error answer with nothing to show is the proxy's only when its https
// tunnel failed: the engine then hands over the proxy's status alone. A
// site's own 403 or 502 through a working tunnel has headers.
TEST(FailedLoad, AnErrorAnswerIsBlamedOnTheProxyOnlyWhenItsTunnelFailed) {
  const struct {
    std::string_view url;
    bool has_headers;
    bool through_proxy;
    Reason expected;
  } rows[] = {
      {"https://app.example/", false, true, Reason::ProxyFailed},
      {"https://app.example/", true, true, Reason::ErrorAnswer},
      {"https://app.example/", false, false, Reason::ErrorAnswer},
      {"http://app.example/", false, true, Reason::ErrorAnswer},  // no tunnel for plain http
      {"http://app.example/", true, true, Reason::ErrorAnswer},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(error_answer_reason(row.url, row.has_headers, row.through_proxy), row.expected)
        << row.url << " " << row.has_headers << " " << row.through_proxy;
  }
  // So the window asks the proxy resolver about error answers.
  EXPECT_TRUE(may_be_proxy(Reason::ErrorAnswer));
}

// A failed load of another site than the service names that site, so that
// the user is not sent to look at the wrong place.
TEST(FailedLoad, ASiteOtherThanTheServiceIsNamedByItsHost) {
  constexpr std::string_view kService = "https://app.zudedidovavaz.com/";
  const struct {
    std::string_view url;
    std::string_view host;
  } hosts[] = {
      {"https://app.zudedidovavaz.com/deep/link?x=1", ""},
      {"https://APP.zudedidovavaz.com:443/", ""},
      {"https://docs.example.org/a", "docs.example.org"},
      {"http://Example.COM:8080/", "example.com"},
      {"http://127.0.0.1:9/", "127.0.0.1"},
      // Escapes that are not UTF-8 in the query or the path do not hide
      // the site: the failure is still not blamed on the service.
      {"https://shop.example.org/search?q=caf%E9", "shop.example.org"},
      {"https://shop.example.org/%FF%00/", "shop.example.org"},
      {"not a url", ""},
  };
  for (const auto& c : hosts) EXPECT_EQ(other_host(c.url, kService), c.host) << c.url;

  const std::vector<std::pair<Reason, std::string_view>> texts{
      {Reason::NoNetwork, "This computer is not connected to a network."},
      {Reason::NameNotResolved, "The address of example.com could not be found. The network may not be ready yet."},
      {Reason::Refused, "example.com did not accept the connection."},
      {Reason::Reset, "The connection to example.com was interrupted."},
      {Reason::TimedOut, "example.com took too long to answer."},
      {Reason::Certificate, "The certificate of example.com is not valid, so the connection is not safe."},
      {Reason::Other, "The connection to example.com failed."},
  };
  for (const auto& [reason, text] : texts) EXPECT_EQ(reason_text(reason, "example.com"), text);
  EXPECT_EQ(certificate_text(G_TLS_CERTIFICATE_EXPIRED, "example.com"),
            "The certificate of example.com is not valid: it has expired.");

}

}  // namespace
}  // namespace pane::failed_load
