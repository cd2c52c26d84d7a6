// Whether two addresses are of one origin: the rule that decides whether a
// page is ours.
#include "config/url.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pane
