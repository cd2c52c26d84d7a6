// The app URL scheme as the web engine sees it.
#include "harness.hpp"

namespace pane::test {
namespace {

class SchemeTest : public WebViewTest {};

TEST_F(SchemeTest, StartPageLoadsAsHtmlWithoutDiagnostics) {
  StderrCapture err;
  open_window();
  EXPECT_EQ(js("return document.contentType"), "\"text/html\"");
  EXPECT_EQ(js("return document.getElementById('text').textContent"), "\"A local page that stays where it is.\"");
  EXPECT_EQ(main_window().uri(), "pane://localhost");
  EXPECT_EQ(err.text().find("not found"), std::string::npos) << err.text();
}

TEST_F(SchemeTest, MissingNameFallsBackOnceWithItsLine) {
  open_window();
  StderrCapture err;
  load("pane://localhost/settings");
  EXPECT_EQ(js("return document.contentType"), "\"text/html\"");
  const std::string text = err.text();
  const std::string line = "Asset `settings` not found; fallback to settings.html\n";
  ASSERT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(text.find(line), text.rfind(line)) << "logged more than once: " << text;
}

TEST_F(SchemeTest, FramesGetAssetsWithTheirTypes) {
  open_window();
  // The content type the engine received, as a same-origin frame sees it.
  const std::string frame_type = R"(
    const f = document.createElement('iframe');
    const loaded = new Promise(r => f.onload = r);
    f.src = src;
    document.body.appendChild(f);
    await loaded;
    const type = f.contentDocument.contentType;
    f.remove();
    return type;)";
  EXPECT_EQ(js("const src = 'pane://localhost/second.html';" + frame_type), "\"text/html\"");
  // Percent-decoding happens before the lookup.
  EXPECT_EQ(
      js("const r = await fetch('pane://localhost/%73econd.html'); return (await r.text()).includes('second page')"),
      "true");
  // An .svg name is never sniffed: the start page it falls back to is
  // labelled by the name's suffix.
  StderrCapture err;
  EXPECT_EQ(js("const src = 'pane://localhost/pic.svg';" + frame_type), "\"image/svg+xml\"");
  EXPECT_NE(err.text().find("Asset `pic.svg` not found; fallback to pic.svg.html\n"), std::string::npos);
}

}  // namespace
}  // namespace pane::test
