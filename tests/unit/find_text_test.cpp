// Back and forward pass over the program's own pages, found by address; and
// the find bar's count as the user steps through the matches.
#include <gtest/gtest.h>

#include "support/find_text.hpp"
#include "support/history.hpp"

namespace pane {
namespace {

TEST(OwnPages, AreFoundByAddressWithAnyQueryOrFragment) {
  const struct {
    const char* uri;
    const char* page;
    bool own;
  } cases[] = {
      {"pane://localhost", "pane://localhost", true},
      {"pane://localhost/", "pane://localhost", true},
      {"pane://localhost/?x=1", "pane://localhost", true},
      {"pane://localhost/offline.html?url=http%3A%2F%2Fa&reason=x", "pane://localhost/offline.html", true},
      {"pane://localhost/offline.html#top", "pane://localhost/offline.html", true},
      {"https://app.example/", "https://app.example/", true},
      {"https://app.example", "https://app.example/", true},
      // Another page of the same origin, or a longer name, is no own page.
      {"pane://localhost/offline.html", "pane://localhost", false},
      {"pane://localhost/offline.htmlx", "pane://localhost/offline.html", false},
      {"pane://localhostile/", "pane://localhost", false},
      {"https://app.example/inbox", "https://app.example/", false},
      {"pane://localhost", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(history::is_own_page(c.uri, c.page), c.own) << c.uri << " / " << c.page;
}

TEST(OwnPages, TheNearestOtherEntryIsTheTarget) {
  const std::vector<std::string> own{"pane://localhost", "pane://localhost/offline.html",
                                     "pane://localhost/crashed.html"};
  using Uris = std::vector<std::string>;
  EXPECT_EQ(history::nearest_other(Uris{"https://a/1", "https://a/2"}, own), 0u);
  EXPECT_EQ(history::nearest_other(Uris{"pane://localhost/offline.html?url=x", "pane://localhost/crashed.html",
                                        "https://a/1"},
                                   own),
            2u);
  EXPECT_EQ(history::nearest_other(Uris{"pane://localhost/"}, own), std::nullopt);
  EXPECT_EQ(history::nearest_other(Uris{}, own), std::nullopt);
}

TEST(FindText, CountsAndStepsWrapAround) {
  EXPECT_EQ(find_text::status(3, 12, true), "3 of 12");
  EXPECT_EQ(find_text::status(0, 0, true), "No matches");
  EXPECT_EQ(find_text::status(0, 0, false), "");
  const struct {
    unsigned current, total;
    bool forward;
    unsigned next;
  } steps[] = {
      {1, 3, true, 2}, {3, 3, true, 1}, {1, 3, false, 3}, {2, 3, false, 1},
      {1, 1, true, 1}, {0, 3, true, 1}, {0, 3, false, 3}, {2, 0, true, 0},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(find_text::step(s.current, s.total, s.forward), s.next)
        << s.current << " of " << s.total << (s.forward ? " forward" : " back");
  }
}

}  // namespace
}  // namespace pane
