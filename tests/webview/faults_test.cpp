// Faults around the bridge in a real web view: openers that do not come
// back, and windows that go away while their module tasks still run.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "harness.hpp"

namespace pane::test {
namespace {

namespace fs = std::filesystem;

// A stand-in `xdg-open`, the only program on PATH, that records its start,
// waits for a shared lock on the gate file that the test holds exclusively
// until it opens the gate, and records its end.
class HangingOpenerTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    dir_ = program_dir();
    std::ofstream(dir_ / "record").close();
    const fs::path gate = dir_ / "gate";
    gate_ = ::open(gate.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(gate_, 0);
    ASSERT_EQ(flock(gate_, LOCK_EX), 0);
    const fs::path script = dir_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo \"started $*\" >> '" << (dir_ / "record").string() << "'\n"
                          << "/usr/bin/flock -s '" << gate.string() << "' /bin/true\n"
                          << "echo ended >> '" << (dir_ / "record").string() << "'\n"
                          << "exit 0\n";
    chmod(script.c_str(), 0755);
  }
  void TearDown() override {
    open_gate();  // no stand-in outlives the test
    EXPECT_TRUE(run_until([&] { return record_count("ended") == record_count("started "); }, 10000));
    clear_program_dir();
    WebViewTest::TearDown();
  }

  void open_gate() {
    if (gate_ >= 0) ::close(gate_);
    gate_ = -1;
  }

  int record_count(std::string_view prefix) {
    std::ifstream in(dir_ / "record");
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.starts_with(prefix) ? 1 : 0;
    return n;
  }
  int openers_started() { return record_count("started "); }

  // Starts `n` opens in the page without waiting for them; their outcomes
  // collect in window.__opens.
  void start_opens(int n, window::MainWindow* w = nullptr) {
    js("window.__opens = [];"
       "for (let i = 0; i < " +
           std::to_string(n) +
           "; i++) {"
           "  __PANE__.shell.open('https://example.com/' + i).then(v => __opens.push(v), e => __opens.push('err: ' + "
           "e));"
           "}"
           "return 0;",
       w);
  }

  fs::path dir_;
  int gate_ = -1;
};

TEST_F(HangingOpenerTest, HangingOpenersHoldOnlyTheirOwnCalls) {
  window::MainWindow& w = open_window();
  // Openers are waited for 32 at once, far more than the machine has cores;
  // a 33rd waits for a free place and its call for its own reply.
  constexpr int kAtOnce = 32;
  start_opens(kAtOnce + 1);
  ASSERT_TRUE(run_until([&] { return openers_started() == kAtOnce; }, 20000))
      << openers_started() << " of " << kAtOnce << " openers started";

  // Meanwhile greet, module queries, events and a further open's refusal
  // are all answered. Were any of them queued behind an opener, it would
  // never come while the gate is shut; the bound is only a generous one.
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
               &w),
            R"([["Hello, Ada! You've been greeted from C++!","zudedidovavaz","ZudedidOvavaz",null,)"
            R"("shell error: failed to open"],[1],0])");
  const double ms = static_cast<double>(g_get_monotonic_time() - before) / 1000.0;
  EXPECT_LT(ms, 15000.0);
  RecordProperty("answers_beside_hanging_openers_ms", std::to_string(static_cast<int>(ms)));
  // The 33rd call has no answer and its opener has not started.
  EXPECT_EQ(openers_started(), kAtOnce);
  EXPECT_EQ(js("return __opens.length", &w), "0");

  // Released, the 33rd opener runs too and every open answers null.
  open_gate();
  ASSERT_TRUE(run_until([&] { return js("return __opens.length", &w) == std::to_string(kAtOnce + 1); }, 20000))
      << js("return __opens", &w);
  EXPECT_EQ(js("return __opens.every(v => v === null)", &w), "true") << js("return __opens", &w);
  EXPECT_EQ(openers_started(), kAtOnce + 1);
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
  // Nothing reached the window that is left, and nothing was written.
  EXPECT_EQ(js("return [__console, await __PANE__.invoke('greet', {name: 'Bo'})]", &other),
            R"([[],"Hello, Bo! You've been greeted from C++!"])");
  EXPECT_EQ(err.text(), "");
}

}  // namespace
}  // namespace pane::test
