// The address a page's messages are judged by while a load is under way:
// the committed document's until a load of another origin commits.
#include "program/document_uri.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace pane::program {
namespace {

TEST(DocumentUri, AnotherOriginIsNotTheDocumentsUntilItCommits) {
  const struct {
    std::string_view view;
    std::string_view committed;
    std::string_view judged;
  } cases[] = {
      // Nothing committed yet: the view's address is all there is.
      {"pane://localhost/", "", "pane://localhost/"},
      {"", "", ""},
      {"https://app.example/a", "https://app.example/a", "https://app.example/a"},
      // Within the origin the new address is the document's already.
      {"https://app.example/b#top", "https://app.example/a", "https://app.example/b#top"},
      {"https://APP.example:443/b", "https://app.example/a", "https://APP.example:443/b"},
      // A remote page leaving for the app's scheme, and the way back.
      {"pane://localhost/", "https://app.example/a", "https://app.example/a"},
      {"https://app.example/", "pane://localhost/index.html", "pane://localhost/index.html"},
      {"https://app.example:8443/", "https://app.example/", "https://app.example/"},
      {"http://app.example/", "https://app.example/", "https://app.example/"},
      // An address that does not parse is no origin of the committed one.
      {"not a url", "https://app.example/", "https://app.example/"},
      {"", "https://app.example/", "https://app.example/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(document_uri(c.view, c.committed), c.judged) << c.view << " over " << c.committed;
  }
}

}  // namespace
}  // namespace pane::program
