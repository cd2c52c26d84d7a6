// Many bridge requests in flight at once from a local page: every one is
// answered exactly once, with its own answer, and the page is left with no
// callback of them. The page side of the count is dist/load_counter.js.
#include "harness.hpp"

namespace pane::test {
namespace {

constexpr int kInFlight = 10000;

class LoadTest : public WebViewTest {
 protected:
  Json run_load(const std::string& kind) {
    open_window("main", "pane://localhost/load_counter.html");
    // The counting script comes with the page, after the bridge.
    EXPECT_TRUE(run_until([&] { return js("return typeof __paneLoad") == "\"object\""; }));
    const std::string text =
        js("return await __paneLoad." + kind + "(" + std::to_string(kInFlight) + ")", nullptr, 180000);
    if (text == "timeout" || text.starts_with("throw")) {
      ADD_FAILURE() << kind << ": " << text;
      return Json::object();
    }
    Json result = Json::parse(text);
    RecordProperty(kind + "_ms", std::to_string(result.value("ms", -1)));
    std::printf("[   LOAD   ] %d %s requests answered in %d ms\n", kInFlight, kind.c_str(), result.value("ms", -1));
    return result;
  }

  static void expect_each_answered_once(const Json& r) {
    EXPECT_EQ(r.value("requests", -1), kInFlight) << r;
    EXPECT_EQ(r.value("unpaired", -1), 0) << "requests that did not register two callbacks: " << r;
    EXPECT_EQ(r.value("answered", -1), kInFlight) << r;
    EXPECT_EQ(r.value("lost", -1), 0) << r;
    EXPECT_EQ(r.value("duplicated", -1), 0) << r;
    EXPECT_EQ(r.value("wrong", -1), 0) << r;
    // A second reply for a callback that is gone would have warned.
    EXPECT_EQ(r.value("warningCount", -1), 0) << r;
    EXPECT_EQ(r.value("callbacksLeft", -1), 0) << r;
  }
};

TEST_F(LoadTest, GreetRequestsInFlightAreEachAnsweredOnce) { expect_each_answered_once(run_load("greet")); }

TEST_F(LoadTest, ModuleRequestsInFlightAreEachAnsweredOnce) {
  // Emits and window queries mixed, so replies come from the worker pool
  // and the main-loop queue in another order than they were sent; every
  // emitted event reaches the page's listener once as well.
  const Json r = run_load("modules");
  expect_each_answered_once(r);
  EXPECT_EQ(r.value("eventsMissing", -1), 0) << r;
  EXPECT_EQ(r.value("eventsDuplicated", -1), 0) << r;
  EXPECT_EQ(r.value("eventsStray", -1), 0) << r;
}

}  // namespace
}  // namespace pane::test
