// The strip that names another site: shown on a site that is not the
// service's, by the toolkit's public suffix list, with "not secure" for
// plain http; taking its own room above the page; its button goes back to
// the service.
#include "config/service_site.hpp"
#include "harness.hpp"

namespace pane::test {
namespace {

std::string page(const std::string& title, const std::string& body = "") {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><p>" + title + "</p>" + body +
         "</body></html>";
}

// The loopback server's page by the name localhost: another site than the
// service's 127.0.0.1.
std::string by_name(std::string url) { return url.replace(url.find("127.0.0.1"), 9, "localhost"); }

class SiteStripTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    auto& server = LoopbackServer::instance();
    server.set_page("/service.html",
                    page("service", "<a id='away' href='" + by_name(server.url("/away.html")) + "'>away</a>"));
    server.set_page("/away.html", page("away"));
  }
};

TEST_F(SiteStripTest, TheToolkitsSuffixListDecidesWhatIsTheService) {
  struct Case {
    const char* page;
    const char* service;
    bool strip;
  };
  const Case cases[] = {
      {"https://app.zudedidovavaz.com/x", "https://app.zudedidovavaz.com/", false},
      {"https://login.zudedidovavaz.com/", "https://app.zudedidovavaz.com/", false},
      {"https://files.zudedidovavaz.co.uk/", "https://app.zudedidovavaz.co.uk/", false},
      {"https://zudedidovavaz.co.uk/", "https://app.co.uk/", true},
      {"https://other.example.com/", "https://app.zudedidovavaz.com/", true},
      // github.io is a public suffix: each of its hosts is a site.
      {"https://zudedidovavaz.github.io/", "https://app.github.io/", true},
      {"https://x.app.github.io/", "https://app.github.io/", false},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:9/", false},
      {"http://localhost:8080/", "http://127.0.0.1:9/", true},
  };
  for (const Case& c : cases) {
    const auto site = other_site(c.page, c.service, &window::SiteStrip::base_domain);
    EXPECT_EQ(site.has_value(), c.strip) << c.page << " for " << c.service;
  }
}

TEST_F(SiteStripTest, ShownOnAnotherSiteOnlyAndTakingItsOwnRoom) {
  auto& server = LoopbackServer::instance();
  window::MainWindow& w = open_window("main", server.url("/service.html"));
  window::SiteStrip& strip = w.site_strip();
  EXPECT_FALSE(strip.is_shown());
  const std::string full_height = js("return innerHeight");

  struct Case {
    std::string url;
    bool shown;
    const char* host;
    bool not_secure;
  };
  const Case cases[] = {
      {by_name(server.url("/away.html")), true, "localhost", true},
      {server.url("/away.html"), false, "", false},  // the service's own host, another path
      {"pane://localhost", false, "", false},
      {by_name(server.url("/service.html")), true, "localhost", true},
  };
  for (const Case& c : cases) {
    load(c.url);
    EXPECT_EQ(strip.is_shown(), c.shown) << c.url;
    if (!c.shown) continue;
    EXPECT_EQ(strip.host_text(), c.host) << c.url;
    EXPECT_EQ(strip.says_not_secure(), c.not_secure) << c.url;
    // The page is below the strip, not under it.
    ASSERT_TRUE(run_until([&] { return js("return innerHeight") != full_height; })) << c.url;
    EXPECT_LT(std::stoi(js("return innerHeight")), std::stoi(full_height)) << c.url;
  }
}

TEST_F(SiteStripTest, ItsButtonGoesBackToTheLastServicePage) {
  auto& server = LoopbackServer::instance();
  window::MainWindow& w = open_window("main", server.url("/service.html"));
  ASSERT_EQ(js("document.getElementById('away').click(); return 0"), "0");
  ASSERT_TRUE(run_until([&] { return w.site_strip().is_shown(); }));
  load(by_name(server.url("/away.html?second")));
  gtk_button_clicked(GTK_BUTTON(w.site_strip().back_button()));
  EXPECT_TRUE(run_until([&] { return w.uri() == server.url("/service.html"); })) << w.uri();
  EXPECT_TRUE(run_until([&] { return !w.site_strip().is_shown(); }));
}

TEST_F(SiteStripTest, SpeaksTheUsersLanguage) {
  ScopedLanguage german("de");
  auto& server = LoopbackServer::instance();
  window::MainWindow& w = open_window("main", by_name(server.url("/away.html")));
  ASSERT_TRUE(w.site_strip().is_shown());
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(w.site_strip().back_button())), "Zurück zu ZudedidOvavaz");
}

}  // namespace
}  // namespace pane::test
