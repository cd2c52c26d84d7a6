// A page's window.print() in a real web view, with the desktop's own print
// dialog: it comes up once, and a page that asks again after each print and
// on a timer is ignored for a quiet time after the dialog closes, so that it
// cannot hold the window behind a dialog that comes back at each Cancel. A
// new document, or the end of the quiet time, lets the page ask again; the
// user's Ctrl P always comes.
#include <chrono>
#include <string>
#include <vector>

#include "browse_fixture.hpp"
#include "harness.hpp"
#include "runtime/source_id.hpp"

namespace pane::test {
namespace {

// Prints once it has loaded, again at once after each print, and every
// 100 ms; window.__asked counts the prints asked for.
std::string printing_page(const std::string& title) {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><p>" + title +
         "</p><script>window.__asked = 0;"
         "function ask() { ++window.__asked; print(); ++window.__asked; print(); }"
         "addEventListener('load', () => { ask(); setInterval(ask, 100); });"
         "</script></body></html>";
}

// Prints when a test asks it to, after a delay.
constexpr char kQuietPage[] =
    "<!DOCTYPE html><html><head><title>quiet</title></head><body><p>quiet</p><script>"
    "window.printIn = ms => setTimeout(() => print(), ms);"
    "</script></body></html>";

// Answers each print dialog that comes up, as a user does: with Cancel, or
// with Print when asked to, and keeps when it did. The dialog is modal: it
// runs in a main loop of its own, where this timer still runs.
class PrintDialogs {
 public:
  // Each dialog is answered once it has been up for `hold_ms`.
  explicit PrintDialogs(int hold_ms = 0)
      : hold_us_(gint64{hold_ms} * 1000), timer_(g_timeout_add(20, &PrintDialogs::answer, this)) {}
  int shown() const { return static_cast<int>(answered_.size()); }
  // Monotonic microseconds of the last answer.
  gint64 last_answered() const { return answered_.empty() ? 0 : answered_.back(); }
  // The next dialog is answered with Print, on a printer that the machine
  // does not have: the engine reports that the print failed and finished,
  // and keeps its operation (a Cancel lets it go).
  void print_next() { print_next_ = true; }

 private:
  static gboolean answer(gpointer data) {
    auto* self = static_cast<PrintDialogs*>(data);
    const GType dialog_type = g_type_from_name("GtkPrintUnixDialog");
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
      auto* window = static_cast<GObject*>(item->data);
      if (dialog_type == 0 || !G_TYPE_CHECK_INSTANCE_TYPE(window, dialog_type)) continue;
      if (!gtk_widget_get_visible(GTK_WIDGET(window)) || g_object_get_data(window, "answered")) continue;
      const gint64 now = g_get_monotonic_time();
      auto* shown = static_cast<gint64*>(g_object_get_data(window, "shown"));
      if (!shown) {
        shown = g_new(gint64, 1);
        *shown = now;
        g_object_set_data_full(window, "shown", shown, g_free);
      }
      if (now - *shown < self->hold_us_) continue;
      g_object_set_data(window, "answered", window);
      self->answered_.push_back(now);
      gtk_dialog_response(GTK_DIALOG(window), self->respond(window));
    }
    g_list_free(toplevels);
    return G_SOURCE_CONTINUE;
  }

  int respond(GObject* dialog) {
    if (!print_next_) return GTK_RESPONSE_CANCEL;
    print_next_ = false;
    const auto settings = runtime::GRef<GtkPrintSettings>::adopt(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), "No Such Printer");
    g_object_set(dialog, "print-settings", settings.get(), nullptr);
    return GTK_RESPONSE_OK;
  }

  gint64 hold_us_;
  runtime::SourceId timer_;
  std::vector<gint64> answered_;
  bool print_next_ = false;
};

int lines_with(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class PagePrintsTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    auto& server = LoopbackServer::instance();
    for (const char* name : {"one", "two"}) {
      server.set_page(std::string("/printing-") + name + ".html", printing_page(name));
    }
    server.set_page("/quiet.html", kQuietPage);
  }
  std::string page(const char* name) {
    return LoopbackServer::instance().url(std::string("/printing-") + name + ".html");
  }
  // The page has asked `n` more prints than it had at `since`.
  bool asks(int n, int since) {
    return run_until([&] { return asked() >= since + n; });
  }
  int asked() {
    const std::string value = js("return window.__asked");
    return std::atoi(value.c_str());
  }
};

TEST_F(PagePrintsTest, APageThatPrintsAgainAndAgainIsAskedOnceUntilItsQuietTimeEnds) {
  window::MainWindow& window = open_window();
  window.page_prints().set_quiet(std::chrono::minutes(1));
  PrintDialogs dialogs;
  StderrCapture log;
  constexpr char kIgnored[] = "print the page asked for is ignored";

  load(page("one"));
  ASSERT_TRUE(run_until([&] { return dialogs.shown() >= 1; }));
  // After the Cancel the page asks again at once and then on its timer.
  EXPECT_TRUE(asks(10, 0));
  EXPECT_EQ(dialogs.shown(), 1) << "the page's prints after its first came up";
  EXPECT_EQ(lines_with(log.text(), kIgnored), 1) << log.text();

  // The user's own print comes, while the page's are still ignored.
  press_key(window.gtk_window(), GDK_KEY_p, GDK_CONTROL_MASK);
  EXPECT_TRUE(run_until([&] { return dialogs.shown() == 2; })) << dialogs.shown();
  EXPECT_TRUE(asks(4, asked()));
  EXPECT_EQ(dialogs.shown(), 2);

  // A new document may ask once; this time the user prints.
  dialogs.print_next();
  load(page("two"));
  EXPECT_TRUE(run_until([&] { return dialogs.shown() == 3; })) << dialogs.shown();
  EXPECT_TRUE(asks(10, 0));
  EXPECT_EQ(dialogs.shown(), 3);
  EXPECT_EQ(lines_with(log.text(), kIgnored), 2) << log.text();

  // Once the quiet time after its last dialog has passed, it asks again.
  constexpr auto kQuiet = std::chrono::milliseconds(1500);
  window.page_prints().set_quiet(kQuiet);
  const gint64 closed = dialogs.last_answered();
  EXPECT_TRUE(run_until([&] { return dialogs.shown() == 4; })) << dialogs.shown();
  EXPECT_GE(dialogs.last_answered() - closed, std::chrono::microseconds(kQuiet).count());
  EXPECT_TRUE(asks(4, asked()));
  EXPECT_EQ(dialogs.shown(), 4);
}

TEST_F(PagePrintsTest, APagesPrintIsNotPutUpOverTheUsersDialog) {
  window::MainWindow& window = open_window();
  load(LoopbackServer::instance().url("/quiet.html"));
  PrintDialogs dialogs(1000);
  StderrCapture log;
  // The page's print comes while the user's dialog is up.
  ASSERT_EQ(js("printIn(300); return 0"), "0");
  press_key(window.gtk_window(), GDK_KEY_p, GDK_CONTROL_MASK);
  EXPECT_TRUE(run_until([&] { return dialogs.shown() == 1; }));
  run_for(1500);
  EXPECT_EQ(dialogs.shown(), 1) << "the page's dialog came up over the user's";
  EXPECT_EQ(lines_with(log.text(), "print the page asked for is ignored: a print dialog is up"), 1) << log.text();
  // The page had no dialog of its own: its next print comes.
  ASSERT_EQ(js("printIn(0); return 0"), "0");
  EXPECT_TRUE(run_until([&] { return dialogs.shown() == 2; })) << dialogs.shown();
}

// The user's Ctrl P reaches the print operation, unless the page keeps
// the key.
class PrintKeyTest : public BrowseTest {};

TEST_F(PrintKeyTest, CtrlPAsksForPrintingUnlessThePageKeepsIt) {
  open_window();
  load(page("a"));
  // A handler of the web view's "print" takes the operation, so no dialog
  // waits for a user.
  int asked = 0;
  runtime::SignalConnection on_print(
      view(), g_signal_connect(view(), "print", G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation* op, gpointer n) {
                                 if (WEBKIT_IS_PRINT_OPERATION(op)) ++*static_cast<int*>(n);
                                 return TRUE;
                               }),
                               &asked));
  press_through_page(GDK_KEY_p, kCtrl, "Ctrl+p");
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(js("window.__keep = ['Ctrl+p']; return 0"), "0");
  press_through_page(GDK_KEY_p, kCtrl, "Ctrl+p");
  EXPECT_EQ(asked, 1) << "printed a page that kept Ctrl P";
}

}  // namespace
}  // namespace pane::test
