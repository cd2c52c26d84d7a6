// The greet command, called by a local page through the page API.
#include "harness.hpp"

namespace pane::test {
namespace {

class GreetTest : public WebViewTest {};

TEST_F(GreetTest, LocalPageIsGreeted) {
  open_window();
  EXPECT_EQ(js("return await window.__PANE__.invoke('greet', {name: 'Ada'})"),
            "\"Hello, Ada! You've been greeted from C++!\"");
}

}  // namespace
}  // namespace pane::test
