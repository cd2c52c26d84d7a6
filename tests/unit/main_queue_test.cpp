// The ordered queue from worker threads to the main loop.
#include <gtest/gtest.h>

#include <thread>

#include "bridge/window_handle.hpp"
#include "runtime/main_queue.hpp"

namespace pane::runtime {
namespace {

class RecordingPage : public bridge::Page {
 public:
  void evaluate(std::string script) override { scripts.push_back(std::move(script)); }
  std::string uri() const override { return "pane://localhost"; }
  Json query(bridge::WindowQuery) override { return nullptr; }
  std::vector<std::string> scripts;
};

TEST(MainQueue, WorkerScriptsRunInPostingOrderJoinedPerWindow) {
  mark_main_thread();
  RecordingPage page_a, page_b;
  auto a = std::make_shared<bridge::WindowHandle>(1, "a");
  auto b = std::make_shared<bridge::WindowHandle>(2, "b");
  a->attach(&page_a);
  b->attach(&page_b);
  std::vector<std::string> order;
  std::thread worker([&] {
    a->evaluate("A1");
    a->evaluate("A2");
    b->evaluate("B1");
    MainQueue::instance().post([&] { order.push_back("fn"); });
    a->evaluate("A3");
  });
  worker.join();
  // Nothing runs before the main loop gets to it.
  EXPECT_TRUE(page_a.scripts.empty());
  MainQueue::instance().drain();
  ASSERT_EQ(page_a.scripts.size(), 2u);
  EXPECT_EQ(page_a.scripts[0], join_scripts({"A1", "A2"}));
  EXPECT_EQ(page_a.scripts[1], "A3");
  EXPECT_EQ(page_b.scripts, std::vector<std::string>{"B1"});
  EXPECT_EQ(order, std::vector<std::string>{"fn"});
}

TEST(MainQueue, ScriptsForAWindowThatIsGoneAreDropped) {
  mark_main_thread();
  // A window whose page has gone: its queued script reaches nothing.
  RecordingPage page;
  auto w = std::make_shared<bridge::WindowHandle>(1, "w");
  w->attach(&page);
  std::thread([&] { w->evaluate("late"); }).join();
  w->detach();
  MainQueue::instance().drain();
  EXPECT_TRUE(page.scripts.empty());

  // A window released with a script still queued: the queue does not keep
  // it alive, and the script is not run on the page it had when it was posted.
  RecordingPage kept;
  auto v = std::make_shared<bridge::WindowHandle>(2, "v");
  v->attach(&kept);
  std::thread([&] { v->evaluate("later"); }).join();
  const std::weak_ptr<bridge::WindowHandle> weak = v;
  v.reset();
  EXPECT_TRUE(weak.expired()) << "the queue holds the window";
  MainQueue::instance().drain();
  EXPECT_TRUE(kept.scripts.empty());
}

TEST(MainQueue, JoinedScriptsKeepTheirOwnFailures) {
  const std::string joined = join_scripts({"a()", "b()"});
  EXPECT_EQ(joined,
            "try {a()\n} catch (e) { setTimeout(() => { throw e; }); }\n"
            "try {b()\n} catch (e) { setTimeout(() => { throw e; }); }\n");
}

}  // namespace
}  // namespace pane::runtime
