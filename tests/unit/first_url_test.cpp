// Where a window starts, from the content location and the window's URL.
#include "program/first_url.hpp"

#include <gtest/gtest.h>

#include <string>

#include "config/origin.hpp"

namespace pane {
namespace {

Url url(const char* text) { return Url::parse(text).value(); }

TEST(FirstUrl, JoinsTheWindowsAppPathToTheContentBase) {
  struct Case {
    ContentLocation dist;
    WindowUrl window;
    std::string expected;
  };
  const FileList files{{"index.html", "app.js"}};
  const Case cases[] = {
      // A folder or a list of files is served by the app URL scheme.
      {WindowUrl{AppPath{"dist"}}, AppPath{"index.html"}, "pane://localhost"},
      {WindowUrl{AppPath{"dist"}}, AppPath{"settings/page.html"}, "pane://localhost/settings/page.html"},
      {WindowUrl{AppPath{"dist"}}, AppPath{"/page.html"}, "pane://localhost/page.html"},
      {files, AppPath{"page.html"}, "pane://localhost/page.html"},
      // Content at a full URL is the base: one slash between it and the path.
      {WindowUrl{url("https://app.example/")}, AppPath{"index.html"}, "https://app.example/"},
      {WindowUrl{url("https://app.example/base")}, AppPath{"page.html"}, "https://app.example/base/page.html"},
      {WindowUrl{url("https://app.example/base/")}, AppPath{"/page.html"}, "https://app.example/base/page.html"},
      // A window at a full URL goes there, wherever the content is.
      {WindowUrl{AppPath{"dist"}}, url("https://service.example/start?x=1"), "https://service.example/start?x=1"},
      {WindowUrl{url("https://app.example/")}, url("http://127.0.0.1:8080/"), "http://127.0.0.1:8080/"},
  };
  for (const Case& c : cases) {
    AppConfig config;
    config.build.dist_dir = c.dist;
    WindowSettings settings;
    settings.url = c.window;
    EXPECT_EQ(first_url(config, settings), c.expected) << c.expected;
  }
}

TEST(FirstUrl, TheContentBaseIsTheAppSchemeUnlessTheContentIsAtAFullUrl) {
  AppConfig config;
  config.build.dist_dir = FileList{{"index.html"}};
  EXPECT_EQ(base_url(config), kBaseUrl);
  config.build.dist_dir = WindowUrl{AppPath{"../dist"}};
  EXPECT_EQ(base_url(config), kBaseUrl);
  config.build.dist_dir = WindowUrl{url("http://localhost:5173")};
  EXPECT_EQ(base_url(config), "http://localhost:5173");
}

}  // namespace
}  // namespace pane
