// The find bar in a real web view: it opens on Ctrl F unless the page keeps
// the key, finds and counts from the top of the page, steps through the
// matches, and closes on Escape or at the next document.
#include <string>

#include "browse_fixture.hpp"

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

}  // namespace
}  // namespace pane::test
