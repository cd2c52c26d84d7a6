// Faults around the bridge in a real web view: openers that do not come
// back, and windows that go away while their module tasks still run.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "harness.hpp"

namespace pane::test {
namespace {

namespace fs = std::filesystem;

// A stand-in `xdg-open`, the only program on PATH, that records its start
// and then waits until the test opens the gate.
class HangingOpenerTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    gchar* dir = g_dir_make_tmp("pane-hanging-XXXXXX", nullptr);
    dir_ = dir;
    g_free(dir);
    std::ofstream(dir_ / "record").close();
    const fs::path script = dir_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo \"started $*\" >> '" << (dir_ / "record").string() << "'\n"
                          << "while [ ! -e '" << (dir_ / "gate").string() << "' ]; do /bin/sleep 0.02; done\n"
                          << "exit 0\n";
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", dir_.c_str(), 1);
  }
  void TearDown() override {
    open_gate();  // no stand-in outlives the test
    run_for(100);
    setenv("PATH", saved_path_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    WebViewTest::TearDown();
  }

  void open_gate() { std::ofstream(dir_ / "gate").close(); }

  int openers_started() {
    std::ifstream in(dir_ / "record");
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.starts_with("started ") ? 1 : 0;
    return n;
  }

  // Starts `n` opens in the page without waiting for them; their outcomes
  // collect in window.__opens.
  void start_opens(int n, window::MainWindow* w = nullptr) {
    js("window.__opens = [];"
       "for (let i = 0; i < " + std::to_string(n) + "; i++) {"
       "  __PANE__.shell.open('https://example.com/' + i).then(v => __opens.push(v), e => __opens.push('err: ' + e));"
       "}"
       "return 0;",
       w);
  }

  fs::path dir_;
  std::string saved_path_;
};

TEST_F(HangingOpenerTest, HangingOpenersHoldOnlyTheirOwnCalls) {
  window::MainWindow& w = open_window();
  // More hanging openers than the machine has cores: each waits on its own,
  // none takes the workers that answer everything else.
  const int hanging = 2 * static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) + 2;
  start_opens(hanging);
  ASSERT_TRUE(run_until([&] { return openers_started() == hanging; }, 10000))
      << openers_started() << " of " << hanging << " openers started";

  // Meanwhile greet, module queries, events and a further open's refusal
  // are all answered, and quickly.
  const gint64 before = g_get_monotonic_time();
  EXPECT_EQ(js(R"(
      const got = [];
      const unlisten = await __PANE__.event.listen('busy', e => got.push(e.payload));
      const answers = await Promise.all([
        __PANE__.invoke('greet', {name: 'Ada'}),
        __PANE__.app.getName(),
        __PANE__.window.title(),
        __PANE__.event.emit('busy', 1),
        __PANE__.shell.open('ftp://refused').catch(e => e.slice(0, 27)),
      ]);
      await unlisten();
      return [answers, got, __opens.length];)",
               &w, 5000),
            R"([["Hello, Ada! You've been greeted from C++!","zudedidovavaz","ZudedidOvavaz",null,)"
            R"("shell error: failed to open"],[1],0])");
  const double ms = static_cast<double>(g_get_monotonic_time() - before) / 1000.0;
  EXPECT_LT(ms, 3000.0);
  RecordProperty("answers_beside_hanging_openers_ms", std::to_string(static_cast<int>(ms)));

  // Released, every open answers null.
  open_gate();
  ASSERT_TRUE(run_until([&] { return js("return __opens.length", &w) == std::to_string(hanging); }, 10000))
      << js("return __opens", &w);
  EXPECT_EQ(js("return __opens.every(v => v === null)", &w), "true") << js("return __opens", &w);
}

TEST_F(HangingOpenerTest, WindowClosedWhileItsOpenerRuns) {
  window::MainWindow& other = open_window("other", "pane://localhost/second.html");
  js("window.__console = []; for (const k of ['warn', 'error']) console[k] = (m) => __console.push(k + ': ' + m);"
     "return 0",
     &other);
  window::MainWindow& doomed = open_window("main");
  start_opens(3, &doomed);
  ASSERT_TRUE(run_until([&] { return openers_started() == 3; }, 10000)) << openers_started();

  StderrCapture err;
  std::weak_ptr<bridge::WindowHandle> handle = doomed.handle();
  // The close button's path: the window is destroyed, then its owner lets go.
  gtk_window_close(doomed.gtk_window());
  ASSERT_TRUE(run_until([&] {
    const auto h = handle.lock();
    return !h || !h->alive();
  }));
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->get() == &doomed) {
      windows_.erase(it);
      break;
    }
  }
  EXPECT_EQ(Environment::get().windows.find("main"), nullptr);

  // The openers come back after the window has gone: their replies find no
  // page and are dropped, and the tasks let go of the window.
  open_gate();
  EXPECT_TRUE(run_until([&] { return handle.expired(); }, 10000)) << "a task still holds the closed window";
  run_for(200);
  // Nothing reached the window that is left, and nothing was written.
  EXPECT_EQ(js("return [__console, await __PANE__.invoke('greet', {name: 'Bo'})]", &other),
            R"([[],"Hello, Bo! You've been greeted from C++!"])");
  EXPECT_EQ(err.text(), "");
}

}  // namespace
}  // namespace pane::test
