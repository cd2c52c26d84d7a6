// Which addresses are the service's, and what the window says about the
// others.
#include "config/service_site.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pane {
namespace {

// A few rows of the public suffix list, as the toolkit reads it: a host's
// registrable domain is one label more than its longest public suffix.
std::optional<std::string> base_domain(std::string_view host) {
  static const std::set<std::string, std::less<>> suffixes{"com", "org", "io", "github.io", "uk", "co.uk"};
  if (host.empty() || host.find_first_not_of("0123456789.") == std::string_view::npos) return std::nullopt;
  std::size_t suffix = 0;
  while (!suffixes.contains(host.substr(suffix))) {
    const std::size_t dot = host.find('.', suffix);
    if (dot == std::string_view::npos) return std::nullopt;
    suffix = dot + 1;
  }
  if (suffix == 0) return std::nullopt;  // a public suffix itself
  const std::size_t dot = host.rfind('.', suffix - 2);
  return std::string(host.substr(dot == std::string_view::npos ? 0 : dot + 1));
}

TEST(ServiceSite, TheServicesBaseDomainIsTheServiceAndEveryOtherSiteIsNamed) {
  struct Case {
    const char* page;
    const char* service;
    std::optional<OtherSite> expected;
  };
  const char* service = "https://app.zudedidovavaz.com/";
  const Case cases[] = {
      // The service and its other hosts.
      {"https://app.zudedidovavaz.com/inbox", service, std::nullopt},
      {"https://login.zudedidovavaz.com/sign-in", service, std::nullopt},
      {"https://zudedidovavaz.com/", service, std::nullopt},
      {"https://files.eu.zudedidovavaz.com:8443/f/1", service, std::nullopt},
      {"http://app.zudedidovavaz.com/", service, std::nullopt},
      // Other sites, including ones that look like the service.
      {"https://zudedidovavaz-login.com/", service, OtherSite{"zudedidovavaz-login.com", false}},
      {"https://app.zudedidovavaz.com.evil.org/", service, OtherSite{"app.zudedidovavaz.com.evil.org", false}},
      {"http://news.example.org/a", service, OtherSite{"news.example.org", true}},
      // A public suffix is no site: one github.io host is not another.
      {"https://zudedidovavaz.github.io/", "https://app.github.io/", OtherSite{"zudedidovavaz.github.io", false}},
      {"https://www.app.github.io/", "https://app.github.io/", std::nullopt},
      {"https://example.co.uk/", "https://app.other.co.uk/", OtherSite{"example.co.uk", false}},
      // An IP address or a one-label host is itself only, whatever its port.
      {"http://127.0.0.1:9/x", "http://127.0.0.1:8080/", std::nullopt},
      {"http://127.0.0.2/", "http://127.0.0.1:8080/", OtherSite{"127.0.0.2", true}},
      {"http://localhost:8080/", "http://127.0.0.1:8080/", OtherSite{"localhost", true}},
      {"http://localhost/", "http://localhost:3000/", std::nullopt},
      {"http://intranet/", "http://localhost:3000/", OtherSite{"intranet", true}},
      // The program's own pages and the empty document are not elsewhere.
      {"pane://localhost/offline.html?x=1", service, std::nullopt},
      {"about:blank", service, std::nullopt},
      {"", service, std::nullopt},
      // An address without a host is named by its scheme.
      {"data:text/html,<p>hi", service, OtherSite{"data", false}},
      {"file:///home/user/page.html", service, OtherSite{"file", false}},
  };
  for (const Case& c : cases) EXPECT_EQ(other_site(c.page, c.service, base_domain), c.expected) << c.page;
}

TEST(ServiceSite, WithoutASuffixListEachHostIsItsOwnSite) {
  EXPECT_EQ(other_site("https://app.zudedidovavaz.com/", "https://app.zudedidovavaz.com/x", nullptr), std::nullopt);
  EXPECT_EQ(other_site("https://login.zudedidovavaz.com/", "https://app.zudedidovavaz.com/", nullptr),
            (OtherSite{"login.zudedidovavaz.com", false}));
}

}  // namespace
}  // namespace pane
