// Local or remote, and the refusal texts of remote pages.
#include <gtest/gtest.h>

#include "bridge/access.hpp"

namespace pane::bridge {
namespace {

// Runs tables of URLs through the bridge's access rules. The first table needs only is_local_url:
// the host compares without regard to case, while a port, another scheme or an empty URL makes a
// page remote. The second passes the result of lookup_remote_access on to refusal_text, whose
// wording depends on which half of an entry matched. A matching window label leaves the URL to
// blame, a matching domain leaves the window, and no match names both.
TEST(Access, OnlyTheAppSchemeOriginIsLocal) {
  const std::vector<std::pair<std::string, bool>> rows{
      {"pane://localhost", true},
      {"pane://localhost/", true},
      {"pane://localhost/a/b?c#d", true},
      {"pane://LOCALHOST/x", true},
      {"pane://otherhost/", false},
      {"pane://localhost:8080/", false},
      {"http://localhost/", false},
      {"https://app.zudedidovavaz.com/", false},
      {"", false},
      {"about:blank", false},
  };
  for (const auto& [url, local] : rows) EXPECT_EQ(is_local_url(url), local) << url;
}

// Builds one entry; without a scheme argument the field stays empty, and the entry then matches an
// https page in the rows below.
RemoteDomainAccessScope scope(std::string domain, std::vector<std::string> windows,
                              std::optional<std::string> scheme = std::nullopt) {
  RemoteDomainAccessScope s;
  s.domain = std::move(domain);
  s.windows = std::move(windows);
  s.scheme = std::move(scheme);
  return s;
}

TEST(Access, LookupAndRefusalTexts) {
  // Begins with the closing backtick of the quoted label or URL, so the rows leave theirs open.
  const std::string docs = "`. See docs/bridge-access.md";
  struct Row {
    std::vector<RemoteDomainAccessScope> scopes;
    std::string url;
    bool granted;
    // Compared only when access is refused; rows that grant leave it empty.
    std::string refusal;
  };
  const std::vector<Row> rows{
      {{},
       "https://app.example.com/x",
       false,
       "Scope not defined for window `main` and URL `https://app.example.com/x" + docs},
      {{scope("app.example.com", {"main"})}, "https://app.example.com/x", true, ""},
      // The label matches, the domain does not.
      {{scope("other.com", {"main"})},
       "https://app.example.com/x",
       false,
       "Scope not defined for URL `https://app.example.com/x" + docs},
      // The domain matches, the label does not.
      {{scope("app.example.com", {"other"})},
       "https://app.example.com/x",
       false,
       "Scope not defined for window `main" + docs},
      // A scheme that differs keeps the domain from matching.
      {{scope("app.example.com", {"other"}, "http")},
       "https://app.example.com/x",
       false,
       "Scope not defined for window `main` and URL `https://app.example.com/x" + docs},
      {{scope("app.example.com", {"main"}, "https")}, "https://app.example.com/x", true, ""},
      // IP addresses never match a domain.
      {{scope("127.0.0.1", {"main"})},
       "http://127.0.0.1:8080/",
       false,
       "Scope not defined for URL `http://127.0.0.1:8080/" + docs},
      {{scope("::1", {"other"})},
       "http://[::1]/",
       false,
       "Scope not defined for window `main` and URL `http://[::1]/" + docs},
      // The first entry that grants wins; label-only and domain-only entries before it.
      {{scope("x.com", {"main"}), scope("app.example.com", {"z"}), scope("app.example.com", {"main"})},
       "https://app.example.com/",
       true,
       ""},
  };
  for (const auto& row : rows) {
    // The window is "main" in every row, so an entry for "other" or "z" can match by domain only.
    // In the last row two entries match one half each, and access still comes from the third,
    // which matches both.
    const AccessLookup lookup = lookup_remote_access(row.scopes, "main", row.url);
    EXPECT_EQ(lookup.granted.has_value(), row.granted) << row.url;
    if (!row.granted) {
      EXPECT_EQ(refusal_text("main", row.url, lookup), row.refusal) << row.url;
    }
  }
}

}  // namespace
}  // namespace pane::bridge
