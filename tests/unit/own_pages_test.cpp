// The program's own pages are known by the asset server's own rule: an
// address is the failed-load page exactly when the scheme handler answers it
// with that page, however the address spells it; back and forward pass over
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/scheme.hpp"
#include "assets/table.hpp"
#include "program/own_pages.hpp"

namespace pane::program {
namespace {

std::string body_of(const assets::AssetTable& table, const std::string& uri) {
  auto served = assets::serve(table, uri, [](std::string_view) {});
  return served ? served->body : std::string("(nothing)");
}

TEST(OwnPages, TheRuleIsTheAssetServersOnEveryAddress) {
  const auto table = assets::embedded_table();
  const OwnPages pages(table, "pane://localhost");
  const struct {
    const char* uri;
    OwnPage page;
  } cases[] = {
      {"pane://localhost/offline.html", OwnPage::FailedLoad},
      {"pane://localhost/offline.html?x", OwnPage::FailedLoad},
      {"pane://localhost/offline.html?url=http%3A%2F%2Fa&reason=x", OwnPage::FailedLoad},
      {"pane://localhost/offline.html#top", OwnPage::FailedLoad},
      // Spellings that the server answers with the same page.
      {"pane://localhost/offline", OwnPage::FailedLoad},
      {"pane://localhost//offline.html", OwnPage::FailedLoad},
      {"pane://localhost/offline%2Ehtml", OwnPage::FailedLoad},
      {"pane://localhost/offline.html/", OwnPage::FailedLoad},
      {"pane://localhost/%6Fffline.html", OwnPage::FailedLoad},
      {"pane://localhost/crashed", OwnPage::Crash},
      {"pane://localhost/crashed.html?url=x", OwnPage::Crash},
      {"pane://localhost", OwnPage::Start},
      {"pane://localhost/", OwnPage::Start},
      {"pane://localhost/index.html", OwnPage::Start},
      {"pane://localhost/?x=1", OwnPage::Start},
      // Every other name falls back to the start page, as does another host
      // on the scheme.
      {"pane://localhost/settings", OwnPage::Start},
      {"pane://localhostile/", OwnPage::Start},
      {"pane://other/offline.html", OwnPage::Start},
      // The pages' own files are no pages.
      {"pane://localhost/offline.js", OwnPage::None},
      {"pane://localhost/page.js", OwnPage::None},
      // Addresses on other schemes are the web's.
      {"https://app.example/offline.html", OwnPage::None},
      {"http://localhost/offline.html", OwnPage::None},
      {"about:blank", OwnPage::None},
      {"", OwnPage::None},
  };
  const std::string failed_load = body_of(*table, "pane://localhost/offline.html");
  const std::string crash = body_of(*table, "pane://localhost/crashed.html");
  const std::string start = body_of(*table, "pane://localhost");
  for (const auto& c : cases) {
    EXPECT_EQ(pages.classify(c.uri), c.page) << c.uri;
    // What the server answers agrees with the rule.
    if (!assets::is_app_scheme(c.uri)) continue;
    const std::string body = body_of(*table, c.uri);
    EXPECT_EQ(body == failed_load, c.page == OwnPage::FailedLoad) << c.uri;
    EXPECT_EQ(body == crash, c.page == OwnPage::Crash) << c.uri;
    EXPECT_EQ(body == start, c.page == OwnPage::Start) << c.uri;
  }
}

TEST(OwnPages, AWindowHasThePagesItsContentAndStartGiveIt) {
  const auto table = assets::embedded_table();
  const OwnPages pages(table, "pane://localhost");
  EXPECT_EQ(pages.address(OwnPage::FailedLoad), "pane://localhost/offline.html");
  EXPECT_EQ(pages.address(OwnPage::Crash), "pane://localhost/crashed.html");
  EXPECT_EQ(pages.address(OwnPage::Start), "pane://localhost");
  EXPECT_EQ(pages.addresses(), (std::vector<std::string>{"pane://localhost/offline.html",
                                                         "pane://localhost/crashed.html", "pane://localhost"}));
  // A start page that is the service's is none of the program's.
  const OwnPages remote_start(table, "https://app.example/");
  EXPECT_EQ(remote_start.address(OwnPage::Start), "");
  EXPECT_EQ(remote_start.classify("https://app.example/"), OwnPage::None);
  EXPECT_EQ(remote_start.classify("pane://localhost/offline"), OwnPage::FailedLoad);
  // No content, no pages.
  const OwnPages none;
  EXPECT_EQ(none.classify("pane://localhost/offline.html"), OwnPage::None);
  EXPECT_TRUE(none.addresses().empty());
}

TEST(OwnPages, TheNearestOtherEntryIsTheTarget) {
  const OwnPages pages(assets::embedded_table(), "pane://localhost");
  using Uris = std::vector<std::string>;
  EXPECT_EQ(pages.nearest_other(Uris{"https://a/1", "https://a/2"}), 0u);
  EXPECT_EQ(pages.nearest_other(Uris{"pane://localhost/offline.html?shown=1", "pane://localhost/crashed",
                                     "pane://localhost//offline.html", "https://a/1"}),
            3u);
  EXPECT_EQ(pages.nearest_other(Uris{"pane://localhost/"}), std::nullopt);
  EXPECT_EQ(pages.nearest_other(Uris{}), std::nullopt);
}

}  // namespace
}  // namespace pane::program
