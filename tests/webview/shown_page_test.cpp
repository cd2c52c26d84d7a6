// What a window's view shows, known in one place: the window, its failed
// loads and its page recovery give the same answer at every page, and the
// watches of that place survive listeners that undo each other.
#include <memory>
#include <optional>
#include <string>

#include "harness.hpp"

namespace pane::test {
namespace {

using window::OwnPage;

class ShownPageTest : public WebViewTest {
 protected:
  std::string page(const char* name) {
    LoopbackServer::instance().set_page(std::string("/") + name + ".html",
                                        std::string("<!DOCTYPE html><title>") + name + "</title>");
    return LoopbackServer::instance().url(std::string("/") + name + ".html");
  }
};

TEST_F(ShownPageTest, EveryPartOfTheWindowReadsTheSamePage) {
  window::MainWindow& w = open_window();  // the start page
  const std::string a = page("a");
  const std::string failed = "pane://localhost/offline.html?url=" + a;
  const std::string crashed = "pane://localhost/crashed.html?url=" + a;
  const struct {
    std::string url;
    OwnPage own;
  } steps[] = {
      {"", OwnPage::Start},  // as opened
      {a, OwnPage::None},
      {failed, OwnPage::FailedLoad},
      {crashed, OwnPage::Crash},
      {"pane://localhost#top", OwnPage::Start},
      {failed, OwnPage::FailedLoad},
  };
  for (const auto& step : steps) {
    // The failed-load and crash pages as the window puts them up.
    if (step.own == OwnPage::FailedLoad || step.own == OwnPage::Crash) {
      load_own_page(step.url, &w);
    } else if (!step.url.empty()) {
      load(step.url, &w);
    }
    const window::ShownPage& shown = w.shown_page();
    const std::string expected = step.url.empty() ? "pane://localhost" : step.url;
    EXPECT_EQ(shown.committed(), expected);
    EXPECT_EQ(w.uri(), expected);
    EXPECT_EQ(shown.own_page(), step.own) << expected;
    EXPECT_EQ(w.failed_loads().showing_page(), step.own == OwnPage::FailedLoad) << expected;
    EXPECT_EQ(w.recovery().showing_crash_page(), step.own == OwnPage::Crash) << expected;
  }
}

TEST_F(ShownPageTest, AListenerMayUndoAnotherWatchOrEndTheirOwner) {
  window::MainWindow& w = open_window();
  // As in a window: the owner, and the parts' watches, which go first.
  struct Parts {
    std::unique_ptr<window::ShownPage> shown;
    std::optional<window::ShownPage::Watch> first, second;
  };
  auto parts = std::make_unique<Parts>();
  parts->shown = std::make_unique<window::ShownPage>(w.web_view(), window::OwnPages{});

  // The first listener of a commit undoes the second's watch: the second
  // hears nothing of that commit or after it.
  int second_commits = 0;
  parts->first = parts->shown->watch([&](WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_COMMITTED) parts->second.reset();
  });
  parts->second = parts->shown->watch([&](WebKitLoadEvent event) { second_commits += event == WEBKIT_LOAD_COMMITTED; });
  load(page("a"), &w);
  EXPECT_EQ(parts->shown->committed(), page("a"));
  EXPECT_FALSE(parts->second);
  EXPECT_EQ(second_commits, 0);

  // A listener that ends the window's parts, the owner with them, ends the
  // dispatch: no listener after it is called.
  parts->first = parts->shown->watch([&](WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_COMMITTED) parts.reset();
  });
  parts->second = parts->shown->watch([&](WebKitLoadEvent event) { second_commits += event == WEBKIT_LOAD_COMMITTED; });
  load(page("b"), &w);
  EXPECT_FALSE(parts);
  EXPECT_EQ(second_commits, 0);
  // The window's own owner still follows.
  EXPECT_EQ(w.shown_page().committed(), page("b"));
}

}  // namespace
}  // namespace pane::test
