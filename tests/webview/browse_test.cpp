// The browser's ways in a window without a browser's chrome, in a real web
// view: back and forward pass over the program's own pages, Alt Home brings
// the service, the find bar finds and counts, and Ctrl P reaches the print
// operation; each key only when the page leaves it alone.
#include "harness.hpp"

namespace pane::test {
namespace {

constexpr auto kAlt = GDK_MOD1_MASK;
constexpr auto kCtrl = GDK_CONTROL_MASK;
constexpr auto kShift = GDK_SHIFT_MASK;

// A page that records the keys it sees and keeps those listed in
// window.__keep ("Alt+ArrowLeft", "Ctrl+f").
std::string keeper_page(const std::string& title, const std::string& body = "") {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><p>" + title + "</p>" + body +
         "<script>window.__seen = []; window.__keep = [];"
         "addEventListener('keydown', e => {"
         "  const name = (e.ctrlKey ? 'Ctrl+' : '') + (e.altKey ? 'Alt+' : '') + e.key;"
         "  if (e.key === 'Shift') return;"
         "  window.__seen.push(name);"
         "  if (window.__keep.includes(name)) e.preventDefault();"
         "});</script></body></html>";
}

// A press and release of mouse `button` over the middle of `widget`, as
// the display server would deliver them.
void click(GtkWidget* widget, guint button) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = button;
    event->button.x = event->button.x_root = gtk_widget_get_allocated_width(widget) / 2.0;
    event->button.y = event->button.y_root = gtk_widget_get_allocated_height(widget) / 2.0;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

class BrowseTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    auto& server = LoopbackServer::instance();
    for (const char* name : {"a", "b", "c"}) server.set_page(std::string("/") + name + ".html", keeper_page(name));
  }

  WebKitWebView* view() { return main_window().web_view(); }
  std::string uri() {
    const char* u = webkit_web_view_get_uri(view());
    return u ? u : "";
  }
  std::string page(const char* name) { return LoopbackServer::instance().url(std::string("/") + name + ".html"); }

  void press(guint keyval, GdkModifierType state = GdkModifierType(0)) {
    press_key(main_window().gtk_window(), keyval, state);
  }

  // Presses a key and then "a", and waits until the page has seen both: the
  // key has then had its chance with the window.
  void press_through_page(guint keyval, GdkModifierType state, const std::string& seen) {
    ASSERT_EQ(js("window.__seen = []; return 0"), "0");
    press(keyval, state);
    press(GDK_KEY_a);
    ASSERT_TRUE(run_until([&] { return js("return window.__seen.join()") == "\"" + seen + ",a\""; }))
        << js("return window.__seen.join()");
  }

  // Counts the loads the view starts from now on.
  void count_loads() { loads_.emplace(view()); }
  int started() const { return loads_->started(); }

  // Waits until the view has committed `target` and its page has its bridge.
  bool arrives_at(const std::string& target) {
    return run_until([&] {
      return uri() == target && !webkit_web_view_is_loading(view()) &&
             js("return typeof window.__PANE_INVOKE__") == "\"function\"";
    });
  }

  std::optional<LoadCounter> loads_;
};

TEST_F(BrowseTest, BackAndForwardPassOverTheProgramsOwnPages) {
  open_window();  // the start page, pane://localhost
  load(page("a"));
  // Only the start page is behind the first page: back does nothing.
  count_loads();
  press_through_page(GDK_KEY_Left, kAlt, "Alt+ArrowLeft");
  EXPECT_EQ(started(), 0) << "back from the first page went to " << uri();
  EXPECT_FALSE(main_window().history().back());

  // The failed-load page between two pages of the service.
  load_own_page("pane://localhost/offline.html?shown=1");
  load(page("b"));
  window::History& history = main_window().history();
  EXPECT_TRUE(history.back());
  EXPECT_TRUE(arrives_at(page("a"))) << "back: at " << uri();
  EXPECT_TRUE(history.forward());
  EXPECT_TRUE(arrives_at(page("b"))) << "forward: at " << uri();
  // The mouse's back and forward buttons; the page sees neither.
  ASSERT_EQ(js("window.__clicks = 0; addEventListener('mousedown', () => ++window.__clicks); return 0"), "0");
  click(GTK_WIDGET(view()), 8);
  EXPECT_TRUE(arrives_at(page("a"))) << "button 8: at " << uri();
  ASSERT_EQ(js("window.__clicks = 0; addEventListener('mousedown', () => ++window.__clicks); return 0"), "0");
  click(GTK_WIDGET(view()), 9);
  EXPECT_TRUE(arrives_at(page("b"))) << "button 9: at " << uri();
  EXPECT_EQ(js("return window.__clicks"), "0");
  // At the newest page, forward has nowhere to go.
  EXPECT_FALSE(main_window().history().forward());
}

TEST_F(BrowseTest, APagesOwnStepThroughTheHistoryPassesOverThemToo) {
  // As the touchpad's swipe does, the page goes through the engine's
  // history itself.
  open_window();
  load(page("a"));
  load_own_page("pane://localhost/offline.html?shown=1");
  load(page("b"));
  ASSERT_EQ(js("history.back(); return 0"), "0");
  EXPECT_TRUE(arrives_at(page("a"))) << uri();
  ASSERT_EQ(js("history.forward(); return 0"), "0");
  EXPECT_TRUE(arrives_at(page("b"))) << uri();
  // Behind the first page, the start page is not run again.
  ASSERT_EQ(js("history.go(-2); return 0"), "0");
  EXPECT_TRUE(arrives_at(page("a"))) << uri();
  count_loads();
  ASSERT_EQ(js("history.back(); return 0"), "0");
  press_through_page(GDK_KEY_c, GdkModifierType(0), "c");
  run_for(300);
  EXPECT_EQ(started(), 0) << uri();
  EXPECT_EQ(uri(), page("a"));
}

TEST_F(BrowseTest, HistoryKeysGoBackAndForwardUnlessThePageKeepsThem) {
  open_window();
  load(page("a"));
  load(page("b"));
  count_loads();
  // (Alt Left and Alt Right are taken before the page: the engine reports
  // every Alt arrow handled.)
  ASSERT_EQ(js("window.__keep = ['BrowserBack', 'Alt+Home']; return 0"), "0");
  press_through_page(GDK_KEY_Back, GdkModifierType(0), "BrowserBack");
  press_through_page(GDK_KEY_Home, kAlt, "Alt+Home");
  EXPECT_EQ(started(), 0);
  EXPECT_EQ(uri(), page("b"));
  // Left alone, the keys go back and forward.
  ASSERT_EQ(js("window.__keep = []; return 0"), "0");
  const struct {
    guint keyval;
    GdkModifierType state;
    std::string target;
  } steps[] = {
      {GDK_KEY_Left, kAlt, page("a")},
      {GDK_KEY_Right, kAlt, page("b")},
      {GDK_KEY_Back, GdkModifierType(0), page("a")},
      {GDK_KEY_Forward, GdkModifierType(0), page("b")},
  };
  for (const auto& s : steps) {
    press(s.keyval, s.state);
    EXPECT_TRUE(arrives_at(s.target)) << gdk_keyval_name(s.keyval) << ": at " << uri();
  }
}

TEST_F(BrowseTest, AltHomeLoadsTheService) {
  open_window();
  load(page("a"));
  // The service of these tests is at a port where nothing listens: its
  // address is what the view goes to, and the failed-load page follows.
  const std::string service(Environment::get().context.assets->service_url);
  const LoadCounter loads(view());
  press(GDK_KEY_Home, kAlt);
  ASSERT_TRUE(loads.wait_for(WEBKIT_LOAD_STARTED));
  EXPECT_EQ(loads.uris().front(), service);
}

}  // namespace
}  // namespace pane::test

namespace pane::test {
namespace {

// Three matches in three cases, a screen apart, each in its own element.
std::string long_page() {
  std::string body;
  const char* words[] = {"needle", "NEEDLE", "Needle"};
  for (int i = 0; i < 3; ++i) {
    body += "<div style='height: 1500px'>hay</div><p>a <span id='m" + std::to_string(i + 1) + "'>" + words[i] +
            "</span> in hay</p>";
  }
  return keeper_page("long", body);
}

class FindBarTest : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    LoopbackServer::instance().set_page("/long.html", long_page());
    open_window();
    load(page("long"));
  }
  window::FindBar& bar() { return main_window().find_bar(); }
  void type(const char* text) { gtk_entry_set_text(GTK_ENTRY(bar().entry()), text); }
  // The page has the key first: the bar opens once it has let it go.
  bool opens() {
    return run_until([&] { return bar().is_open(); });
  }
  bool shows(const std::string& status) {
    return run_until([&] { return bar().status() == status; });
  }
  // The element of the page's selection: the engine selects the match it
  // shows.
  std::string selected() { return js("return getSelection().anchorNode?.parentElement?.id ?? ''"); }
};

TEST_F(FindBarTest, FindsCountsAndStepsThroughTheMatches) {
  press(GDK_KEY_f, kCtrl);
  ASSERT_TRUE(opens());
  EXPECT_TRUE(gtk_widget_is_focus(bar().entry()));
  AtkObject* accessible = gtk_widget_get_accessible(bar().entry());
  EXPECT_STREQ(atk_object_get_name(accessible), "Find in page");

  type("needle");
  ASSERT_TRUE(shows("1 of 3")) << bar().status();
  EXPECT_EQ(selected(), "\"m1\"");
  const struct {
    guint keyval;
    GdkModifierType state;
    const char* status;
    const char* element;
  } steps[] = {
      {GDK_KEY_Return, GdkModifierType(0), "2 of 3", "\"m2\""},
      {GDK_KEY_F3, GdkModifierType(0), "3 of 3", "\"m3\""},
      {GDK_KEY_g, kCtrl, "1 of 3", "\"m1\""},  // around the end
      {GDK_KEY_Return, kShift, "3 of 3", "\"m3\""},
      {GDK_KEY_F3, kShift, "2 of 3", "\"m2\""},
      {GDK_KEY_G, GdkModifierType(kCtrl | kShift), "1 of 3", "\"m1\""},
  };
  for (const auto& s : steps) {
    press(s.keyval, s.state);
    EXPECT_TRUE(shows(s.status)) << gdk_keyval_name(s.keyval) << ": " << bar().status();
    EXPECT_TRUE(run_until([&] { return selected() == s.element; })) << gdk_keyval_name(s.keyval) << ": " << selected();
  }
  // The page saw none of the keys meant for the bar.
  EXPECT_EQ(js("return window.__seen.join()"), "\"Ctrl+f\"");

  type("haystack");
  EXPECT_TRUE(shows("No matches")) << bar().status();
  // Ctrl F in the open bar selects its text, to type over.
  type("needle");
  gtk_editable_select_region(GTK_EDITABLE(bar().entry()), 0, 0);
  press(GDK_KEY_f, kCtrl);
  int start = 0, end = 0;
  EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(bar().entry()), &start, &end));
  EXPECT_EQ(end - start, 6);
}

TEST_F(FindBarTest, EscapeClosesClearsAndGivesTheKeysBackToThePage) {
  press(GDK_KEY_F3);  // F3 opens a closed bar
  ASSERT_TRUE(opens());
  type("needle");
  ASSERT_TRUE(shows("1 of 3"));
  ASSERT_TRUE(run_until([&] { return selected() == "\"m1\""; }));
  press(GDK_KEY_Escape);
  EXPECT_FALSE(bar().is_open());
  EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(view())));
  EXPECT_EQ(bar().status(), "");
  // The next key goes to the page again.
  press_through_page(GDK_KEY_b, GdkModifierType(0), "b");
  // Opened again, the bar finds its text again.
  press(GDK_KEY_f, kCtrl);
  ASSERT_TRUE(opens());
  EXPECT_TRUE(shows("1 of 3")) << bar().status();
}

TEST_F(FindBarTest, APageThatKeepsCtrlFKeepsIt) {
  ASSERT_EQ(js("window.__keep = ['Ctrl+f']; return 0"), "0");
  press_through_page(GDK_KEY_f, kCtrl, "Ctrl+f");
  EXPECT_FALSE(bar().is_open());
}

TEST_F(FindBarTest, ANavigationOrAReloadClosesIt) {
  // A reload from the open bar: the window's other keys work there too.
  press(GDK_KEY_f, kCtrl);
  ASSERT_TRUE(opens());
  type("needle");
  ASSERT_TRUE(shows("1 of 3"));
  count_loads();
  press(GDK_KEY_F5);
  EXPECT_TRUE(run_until([&] { return !bar().is_open(); }));
  EXPECT_EQ(started(), 1);
  ASSERT_TRUE(arrives_at(page("long")));

  press(GDK_KEY_f, kCtrl);
  ASSERT_TRUE(opens());
  load(page("a"));
  EXPECT_FALSE(bar().is_open());
}

// Words that a search typed letter by letter matches in turn, each in its
// own element, and no other letter n in the page: "n" and "ne" match all
// five, "nee" and longer the three needles.
std::string words_page() {
  return keeper_page("words",
                     "<p><span id='w1'>Nest</span> <span id='w2'>needle</span> <span id='w3'>never</span>"
                     " <span id='w4'>NEEDLE</span> <span id='w5'>needless</span></p>");
}

TEST_F(FindBarTest, TheCountNamesTheMatchShownWhateverThePageShowedBefore) {
  LoopbackServer::instance().set_page("/words.html", words_page());
  load(page("words"));
  // The engine's answers to each search: the count and the match shown.
  struct Answers {
    int counted = 0;
    int found = 0;
  } answers;
  WebKitFindController* finder = webkit_web_view_get_find_controller(view());
  const auto on_counted = +[](WebKitFindController*, guint, Answers* a) { ++a->counted; };
  const auto on_found = +[](WebKitFindController*, guint, Answers* a) { ++a->found; };
  runtime::SignalConnection counted(finder,
                                    g_signal_connect(finder, "counted-matches", G_CALLBACK(on_counted), &answers));
  runtime::SignalConnection found(finder, g_signal_connect(finder, "found-text", G_CALLBACK(on_found), &answers));
  // Presses a key in the bar and waits for the engine's answer: a new
  // text is counted and found, a step found.
  const auto answered = [&](guint keyval, GdkModifierType state) {
    const Answers before = answers;
    const bool new_text = keyval != GDK_KEY_Return && keyval != GDK_KEY_f;
    press(keyval, state);
    return run_until([&] { return answers.found > before.found && (!new_text || answers.counted > before.counted); });
  };
  // The user had selected a word further down.
  ASSERT_EQ(js("getSelection().selectAllChildren(document.getElementById('w3')); return 0"), "0");
  press(GDK_KEY_f, kCtrl);
  ASSERT_TRUE(opens());

  // One key at a time, as a person types, each answered before the next:
  // letters, steps through the matches, a letter more after a step, a
  // letter taken back.
  const struct {
    guint keyval;
    GdkModifierType state;
    const char* status;
    const char* element;
  } steps[] = {
      {GDK_KEY_n, GdkModifierType(0), "1 of 5", "w1"},
      {GDK_KEY_e, GdkModifierType(0), "1 of 5", "w1"},
      {GDK_KEY_Return, GdkModifierType(0), "2 of 5", "w2"},
      {GDK_KEY_Return, GdkModifierType(0), "3 of 5", "w3"},
      {GDK_KEY_e, GdkModifierType(0), "1 of 3", "w2"},
      {GDK_KEY_d, GdkModifierType(0), "1 of 3", "w2"},
      {GDK_KEY_Return, GdkModifierType(0), "2 of 3", "w4"},
      {GDK_KEY_BackSpace, GdkModifierType(0), "1 of 3", "w2"},
      {GDK_KEY_BackSpace, GdkModifierType(0), "1 of 5", "w1"},
      {GDK_KEY_Return, kShift, "5 of 5", "w5"},
      {GDK_KEY_e, GdkModifierType(0), "1 of 3", "w2"},
      {GDK_KEY_d, GdkModifierType(0), "1 of 3", "w2"},
      {GDK_KEY_l, GdkModifierType(0), "1 of 3", "w2"},
      {GDK_KEY_e, GdkModifierType(0), "1 of 3", "w2"},
      {GDK_KEY_Return, GdkModifierType(0), "2 of 3", "w4"},
      {GDK_KEY_Return, GdkModifierType(0), "3 of 3", "w5"},
      {GDK_KEY_Return, GdkModifierType(0), "1 of 3", "w2"},
      {GDK_KEY_Return, kShift, "3 of 3", "w5"},
      {GDK_KEY_Return, kShift, "2 of 3", "w4"},
  };
  for (const auto& s : steps) {
    ASSERT_TRUE(answered(s.keyval, s.state)) << gdk_keyval_name(s.keyval) << ": no answer from the engine";
    const std::string step = std::string(gdk_keyval_name(s.keyval)) + (s.state ? " with Shift" : "") + ", at \"" +
                             gtk_entry_get_text(GTK_ENTRY(bar().entry())) + "\"";
    EXPECT_EQ(bar().status(), s.status) << step;
    EXPECT_EQ(selected(), "\"" + std::string(s.element) + "\"") << step << ", the bar says " << bar().status();
  }
  ASSERT_EQ(gtk_entry_get_text(GTK_ENTRY(bar().entry())), std::string("needle"));

  // Closed and opened again, the bar finds its text from the top once more.
  press(GDK_KEY_Escape);
  ASSERT_FALSE(bar().is_open());
  ASSERT_TRUE(answered(GDK_KEY_f, kCtrl));
  EXPECT_EQ(bar().status(), "1 of 3");
  EXPECT_EQ(selected(), "\"w2\"") << "opened again, the bar says " << bar().status();
}

TEST_F(BrowseTest, CtrlPAsksForPrintingUnlessThePageKeepsIt) {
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
