// Requests on the app URL scheme: path extraction, fallbacks, content types.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/scheme.hpp"

namespace pane::assets {
namespace {

// Size goes in as the room in the buffer and comes back as the number of bytes written, so the
// final resize cuts off the unused tail.
std::vector<std::uint8_t> compress(const std::string& s) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(s.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, s.size(),
                                    reinterpret_cast<const std::uint8_t*>(s.data()), &size, out.data()));
  out.resize(size);
  return out;
}

const std::string kStartPage = "<!DOCTYPE html><html><head></head><body>start</body></html>";

// A small table: the start page, a nested index, a stylesheet, a broken entry.
struct Fixture {
  // Members are built in the order they are declared: the compressed bytes must stay above
  // entries, and entries above table, because each is made from the ones before it.
  std::vector<std::uint8_t> index = compress(kStartPage);
  std::vector<std::uint8_t> docs = compress("<!DOCTYPE html><p>docs</p>");
  std::vector<std::uint8_t> css = compress("body { color: red }");
  // The PNG signature sits under a .bin name, whose suffix alone would give
  // application/octet-stream. An answer of image/png therefore proves that the content was looked
  // at.
  std::vector<std::uint8_t> data = compress(std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
  std::vector<std::uint8_t> broken{0x1b, 0xff, 0x00, 0x42};
  // The rows stand in ascending byte order of their names, as they do in the other entry lists of
  // these tests.
  std::vector<Entry> entries{
      {"/app.css", css},      {"/broken.html", broken}, {"/docs/index.html", docs},
      {"/index.html", index}, {"/logo.bin", data},
  };
  AssetTable table{entries, {}, {}, {}};
};

struct Case {
  std::string uri;
  std::string body_contains;
  std::string type;
  std::string diagnostic;  // expected stderr line, or empty
};

TEST(Scheme, ResolvesPathsFallbacksAndTypes) {
  Fixture f;
  // Following "/docs/" through: the trailing slash is dropped, "docs" and "docs.html" are missing,
  // and "docs/index.html" is served. The line is still reported, because it tells of the first
  // miss and not of the final result. For "pic.svg" the body is the start page while the type
  // still follows the name that was asked for. Bytes that are not UTF-8 become U+FFFD one by one,
  // and an incomplete escape such as "a%" stays as written.
  const std::vector<Case> cases{
      {"pane://localhost", "start", "text/html", ""},
      {"pane://localhost/", "start", "text/html", ""},
      {"pane://localhost/index.html?x=1#top", "start", "text/html", ""},
      {"pane://localhost/%69ndex.html", "start", "text/html", ""},
      {"pane://otherhost/anything", "start", "text/html", ""},
      {"pane://localhost/settings", "start", "text/html", "Asset `settings` not found; fallback to settings.html"},
      {"pane://localhost/docs/", "docs", "text/html", "Asset `docs` not found; fallback to docs.html"},
      {"pane://localhost/app.css", "color", "text/css", ""},
      {"pane://localhost/logo.bin", "rest", "image/png", ""},  // sniffed before the suffix
      {"pane://localhost/pic.svg", "start", "image/svg+xml", "Asset `pic.svg` not found; fallback to pic.svg.html"},
      {"pane://localhost/broken.html", "start", "text/html",  // a broken entry counts as absent
       "Asset `broken.html` not found; fallback to broken.html.html"},
      {"pane://localhost//index.html", "start", "text/html", ""},
      {"pane://localhost/%FF%FE", "start", "text/html",
       "Asset `\xEF\xBF\xBD\xEF\xBF\xBD` not found; fallback to \xEF\xBF\xBD\xEF\xBF\xBD.html"},
      {"pane://localhost/a%", "start", "text/html", "Asset `a%` not found; fallback to a%.html"},
      // The first character after the prefix goes whole, not byte by byte.
      {"pane://localhost%C3%A9x", "start", "text/html", "Asset `x` not found; fallback to x.html"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    // The callback copies each line into a string of its own, so the checks below don't depend on
    // how long the view stays valid.
    auto r = serve(f.table, c.uri, [&](std::string_view l) { lines.emplace_back(l); });
    ASSERT_TRUE(r.ok()) << c.uri;
    EXPECT_NE(r->body.find(c.body_contains), std::string::npos) << c.uri;
    EXPECT_EQ(r->content_type, c.type) << c.uri;
    if (c.diagnostic.empty()) {
      EXPECT_TRUE(lines.empty()) << c.uri << ": " << (lines.empty() ? "" : lines[0]);
    } else {
      // One request gives at most one line, even when several keys were tried before an entry was
      // found.
      ASSERT_EQ(lines.size(), 1u) << c.uri;
      EXPECT_EQ(lines[0], c.diagnostic) << c.uri;
    }
  }
}

TEST(Scheme, LooksUpTheFourKeysInOrder) {
  // Only "/index.html" is absent, so the order shows in which entry wins.
  const auto app = compress("<!DOCTYPE html>app");
  const auto app_html = compress("<!DOCTYPE html>app.html");
  const auto app_index = compress("<!DOCTYPE html>app/index");
  const auto index = compress("<!DOCTYPE html>index");
  std::vector<Entry> entries{
      {"/app", app}, {"/app.html", app_html}, {"/app/index.html", app_index}, {"/index.html", index}};
  const auto quiet = [](std::string_view) {};
  // Each round leaves out one more entry from the front. With drop 0 all four are there and "/app"
  // wins; with drop 2 the first two are gone and "/app/index.html" wins; with drop 3 only the
  // start page is left.
  for (std::size_t drop = 0; drop < 4; ++drop) {
    std::vector<Entry> present(entries.begin() + static_cast<long>(drop), entries.end());
    AssetTable table{present, {}, {}, {}};
    auto r = serve(table, "pane://localhost/app/", quiet);
    ASSERT_TRUE(r.ok());
    const char* expected[] = {"app", "app.html", "app/index", "index"};
    EXPECT_EQ(r->body, std::string("<!DOCTYPE html>") + expected[drop]);
  }
}

TEST(Scheme, FailsWhenNothingIsFound) {
  // Even the last fallback, the start page, is missing here, so serve has to return an error and
  // not an empty body.
  AssetTable empty{{}, {}, {}, {}};
  auto r = serve(empty, "pane://localhost/", [](std::string_view) {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "Could not get requested file.");
}

TEST(Scheme, HtmlWithInvalidUtf8IsRepairedOtherAssetsAreNot) {
  // The byte C3 opens a two-byte UTF-8 sequence, but "(" cannot continue it. Only C3 is replaced
  // by U+FFFD, written EF BF BD, and the "(" stays. The same bytes under a .bin name must come
  // back unchanged.
  const auto bad_html = compress("<p>\xC3(</p>");
  const auto bad_bin = compress("\xC3(");
  std::vector<Entry> entries{{"/a.bin", bad_bin}, {"/index.html", bad_html}};
  AssetTable table{entries, {}, {}, {}};
  const auto quiet = [](std::string_view) {};
  EXPECT_EQ(serve(table, "pane://localhost/", quiet)->body, "<p>\xEF\xBF\xBD(</p>");
  EXPECT_EQ(serve(table, "pane://localhost/a.bin", quiet)->body, "\xC3(");
}

// The content "plain words" carries no signature, so the suffix decides. Suffixes are compared
// with their case, so "a.TXT" is not text/plain, and an unknown or absent suffix gives text/html.
TEST(Scheme, SuffixTable) {
  const std::vector<std::pair<std::string, std::string>> rows{
      {"a.bin", "application/octet-stream"},
      {"a.less", "text/css"},
      {"a.csv", "text/csv"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"a.mjs", "text/javascript"},
      {"a.jsonld", "application/ld+json"},
      {"a.json", "application/json"},
      {"a.mp4", "video/mp4"},
      {"a.rtf", "application/rtf"},
      {"a.txt", "text/plain"},
      {"a.TXT", "text/html"},
      {"noext", "text/html"},
      {"a.tar.gz", "text/html"},
  };
  for (const auto& [name, type] : rows) EXPECT_EQ(content_type_for(name, "plain words"), type) << name;
}

// The name comes from the URL a page asked for, so the line shows it with
// control characters escaped: it cannot end the line or forge another.
TEST(Scheme, TheFallbackLineShowsARequestedNameEscaped) {
  const std::vector<std::uint8_t> index = compress("<!DOCTYPE html><p>start</p>");
  const std::vector<Entry> entries{{"/index.html", index}};
  const AssetTable table{entries, {}, {}, {}};
  const struct {
    std::string uri;
    std::string line;
  } cases[] = {
      {"pane://localhost/settings", "Asset `settings` not found; fallback to settings.html"},
      {"pane://localhost/a%0Aforged%1B[31m",
       "Asset `a\\nforged\\u{1b}[31m` not found; fallback to a\\nforged\\u{1b}[31m.html"},
      {"pane://localhost/x%0D%0AAsset%20%60y%60%20not%20found",
       "Asset `x\\r\\nAsset `y` not found` not found; fallback to x\\r\\nAsset `y` not found.html"},
      {"pane://localhost/%E2%80%A8%C2%9B%7F",
       "Asset `\\u{2028}\\u{9b}\\u{7f}` not found; fallback to "
       "\\u{2028}\\u{9b}\\u{7f}.html"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    const auto served = serve(table, c.uri, [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_TRUE(served) << c.uri;
    // A raw line feed inside one string would not raise this count, so the exact comparison below
    // is what proves the escaping.
    ASSERT_EQ(lines.size(), 1u) << c.uri;
    EXPECT_EQ(lines[0], c.line) << c.uri;
  }
}

}  // namespace
}  // namespace pane::assets
