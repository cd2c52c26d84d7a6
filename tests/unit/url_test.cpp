// Whether two addresses are of one origin: the rule that decides whether a
// page is ours; and the host and port as an address writes them, which a
// name shown to the user keeps.
#include "config/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace pane {
namespace {

TEST(Url, SameOriginIsSameSchemeHostAndPort) {
  const struct {
    std::string_view a;
    std::string_view b;
    bool same;
  } cases[] = {
      {"https://app.example/a?x=1", "https://app.example/b#top", true},
      {"HTTPS://App.Example/", "https://app.example/", true},      // scheme and host in any case
      {"https://app.example/", "https://app.example:443/", true},  // the scheme's own port
      {"http://app.example/", "http://app.example:80/", true},
      {"http://[::1]:80/", "http://[::1]/", true},
      {"pane://localhost/offline.html", "pane://localhost/", true},
      {"http://app.example/", "https://app.example/", false},
      {"https://app.example/", "https://app.example:8443/", false},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false},
      {"https://app.example/", "https://www.app.example/", false},
      {"https://localhost/", "pane://localhost/", false},
  };
  for (const auto& c : cases) {
    const auto a = Url::parse(c.a);
    const auto b = Url::parse(c.b);
    ASSERT_TRUE(a.ok() && b.ok()) << c.a << " " << c.b;
    EXPECT_EQ(a->same_origin(*b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(b->same_origin(*a), c.same) << c.b << " " << c.a;
  }
}

// The scheme's own port, which decisions use, is not the written one, and
// the written host keeps its case while host() is folded for comparing.
TEST(Url, HostAndPortAsWritten) {
  const struct {
    std::string_view url;
    std::string_view host;
    std::string_view written_host;
    std::optional<std::uint16_t> written_port;
    std::optional<std::uint16_t> port;
  } cases[] = {
      {"http://Proxy.Example.COM", "proxy.example.com", "Proxy.Example.COM", std::nullopt, 80},
      {"http://proxy.example.com:80/", "proxy.example.com", "proxy.example.com", 80, 80},
      {"https://user:secret@proxy:8443/a", "proxy", "proxy", 8443, 8443},
      {"socks5://[::1]:1080", "::1", "::1", 1080, 1080},
      {"http://x:/", "x", "x", std::nullopt, 80},
      {"http://proxy:0", "proxy", "proxy", 0, 0},
      {"http://Ex%41mple.com/", "example.com", "ExAmple.com", std::nullopt, 80},  // the host decoded
      {"direct://", "", "", std::nullopt, std::nullopt},
      {"javascript:alert(1)", "", "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = Url::parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    EXPECT_EQ(url->host(), c.host) << c.url;
    EXPECT_EQ(url->host_as_written(), c.written_host) << c.url;
    EXPECT_EQ(url->port_as_written(), c.written_port) << c.url;
    EXPECT_EQ(url->port_or_known_default(), c.port) << c.url;
  }
}

}  // namespace
}  // namespace pane
