// Window events from real GTK signals reaching the pages that listen for
// them, the close path, and file drops onto the web view.
#include <filesystem>
#include <fstream>

#include "bridge/scripts.hpp"
#include "harness.hpp"
#include "runtime/main_queue.hpp"

namespace pane::test {
namespace {

namespace fs = std::filesystem;

class WindowEventTest : public WebViewTest {
 protected:
  // Makes the page record every event named in `events` into __got as
  // [name, label of the window it is about, payload], through the page API
  // library.
  void record(const std::vector<std::string>& events, window::MainWindow* w = nullptr) {
    js("window.__got = window.__got || []; for (const name of " + to_json(Json(events)) +
           ") await __PANE__.event.listen(name, e => __got.push([e.event, e.windowLabel, e.payload])); return 0",
       w);
  }
  // A listener record in the page with no native registration behind it:
  // the page would hear the event if the native side sent it anyway.
  void record_unregistered(const std::vector<std::string>& events, window::MainWindow* w) {
    const std::string table = to_json(Json(bridge::listener_table_name()));
    js("window.__got = []; const t = window[" + table + "] || (window[" + table + "] = Object.create(null));" +
           "for (const name of " + to_json(Json(events)) + ") (t[name] || (t[name] = [])).push({id: 1, " +
           "windowLabel: null, handler: e => __got.push([e.event, e.windowLabel, e.payload])}); return 0",
       w);
  }
  Json got(window::MainWindow* w) { return Json::parse(js("return __got", w)); }
  // Waits until the page has recorded [name, about, payload].
  bool wait_for(const std::string& name, const std::string& about, const Json& payload, window::MainWindow* w) {
    const std::string entry = to_json(Json::array({name, about, payload}));
    return run_until(
        [&] { return js("return __got.some(e => JSON.stringify(e) === " + to_json(Json(entry)) + ")", w) == "true"; });
  }
};

int scale_of(window::MainWindow& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window())); }

TEST_F(WindowEventTest, ResizeAndMoveReachOnlyTheListeningPage) {
  window::MainWindow& main = open_window("main");
  window::MainWindow& other = open_window("other", "pane://localhost/second.html");
  record({"pane://resize", "pane://move"}, &main);
  record_unregistered({"pane://resize", "pane://move"}, &other);
  const int s = scale_of(main);

  gtk_window_resize(main.gtk_window(), 456, 345);
  ASSERT_TRUE(wait_for("pane://resize", "main", {{"width", 456 * s}, {"height", 345 * s}}, &main)) << got(&main);
  const auto count = [&](const std::string& name) {
    const Json all = got(&main);
    return std::count_if(all.begin(), all.end(), [&](const Json& e) { return e[0] == name; });
  };
  const auto resizes = count("pane://resize");

  // No window manager runs, so the X server places the window where asked.
  gtk_window_move(main.gtk_window(), 73, 91);
  ASSERT_TRUE(wait_for("pane://move", "main", {{"x", 73 * s}, {"y", 91 * s}}, &main)) << got(&main);
  // A move alone is no resize: the next resize event is the only one more.
  gtk_window_resize(main.gtk_window(), 457, 345);
  ASSERT_TRUE(wait_for("pane://resize", "main", {{"width", 457 * s}, {"height", 345 * s}}, &main)) << got(&main);
  EXPECT_EQ(count("pane://resize"), resizes + 1) << got(&main);

  // The other window's own changes are not events about main, and it did
  // not listen for them: nothing reached it.
  gtk_window_resize(other.gtk_window(), 321, 234);
  ASSERT_TRUE(wait_for_size(other.gtk_window(), 321, 234));
  // Main listens without a window label, so it hears about the other window
  // too; the other page's scripts were sent at the same moment.
  EXPECT_TRUE(wait_for("pane://resize", "other", {{"width", 321 * s}, {"height", 234 * s}}, &main)) << got(&main);
  EXPECT_EQ(got(&other), Json::array()) << "the non-listening window heard events";
}

TEST_F(WindowEventTest, FocusAndBlurFollowThePresentedWindow) {
  window::MainWindow& main = open_window("main");
  window::MainWindow& other = open_window("other", "pane://localhost/second.html");
  // Listening without a window label, main hears about both windows.
  record({"pane://focus", "pane://blur"}, &main);
  gtk_window_present(main.gtk_window());
  ASSERT_TRUE(run_until([&] { return gtk_window_is_active(main.gtk_window()); }));
  // The focus events of the windows' first appearance may still be on their
  // way from the display; what counts is what the two presents below give,
  // which are the last events heard.
  js("__got.length = 0; return 0", &main);

  // Without a window manager GDK moves the input focus itself.
  gtk_window_present(other.gtk_window());
  ASSERT_TRUE(wait_for("pane://focus", "other", nullptr, &main)) << got(&main);
  gtk_window_present(main.gtk_window());
  ASSERT_TRUE(wait_for("pane://focus", "main", nullptr, &main)) << got(&main);
  const Json all = got(&main);
  ASSERT_GE(all.size(), 4u) << all;
  EXPECT_EQ(Json(std::vector<Json>(all.end() - 4, all.end())),
            Json::parse(R"([["pane://blur","main",null],["pane://focus","other",null],
                            ["pane://blur","other",null],["pane://focus","main",null]])"))
      << all;
}

TEST_F(WindowEventTest, CloseRequestedHoldsTheClose) {
  window::MainWindow& main = open_window("main");
  record({"pane://close-requested"}, &main);

  main.request_close();
  ASSERT_TRUE(wait_for("pane://close-requested", "main", nullptr, &main));
  // The window manager's path: a delete event on the window.
  gtk_window_close(main.gtk_window());
  ASSERT_TRUE(run_until([&] { return got(&main).size() == 2; })) << got(&main);
  EXPECT_TRUE(main.handle()->alive());
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(main.gtk_window())));
  EXPECT_EQ(got(&main),
            Json::parse(R"([["pane://close-requested","main",null],["pane://close-requested","main",null]])"));
}

TEST_F(WindowEventTest, CloseWithoutListenerDestroysAndTellsTheOthers) {
  struct Case {
    std::string how;
    bool listened_then_unlistened;
  };
  for (const Case& c : {Case{"request_close", false}, Case{"gtk_window_close", true}}) {
    SCOPED_TRACE(c.how);
    window::MainWindow& main = open_window("main");
    window::MainWindow& other = open_window("other", "pane://localhost/second.html");
    record({"pane://destroyed"}, &other);
    if (c.listened_then_unlistened) {
      // A listener that is gone holds nothing.
      js("const un = await __PANE__.event.listen('pane://close-requested', () => {}); await un(); return 0", &main);
    }
    const auto handle = main.handle();
    if (c.how == "request_close") {
      main.request_close();
    } else {
      gtk_window_close(main.gtk_window());
    }
    ASSERT_TRUE(run_until([&] { return !handle->alive(); }));
    EXPECT_EQ(Environment::get().windows.find("main"), nullptr);
    ASSERT_TRUE(wait_for("pane://destroyed", "main", nullptr, &other)) << got(&other);
    EXPECT_EQ(js("return __got.length", &other), "1");
    TearDown();
  }
}

// --- File drop -----------------------------------------------------------

// Selection data holding `uris` as a text/uri-list, made by the toolkit's
// own selection code: a private selection that this process owns answers
// its own conversion request without leaving the process.
GtkSelectionData* uri_list_selection(const std::vector<std::string>& uris) {
  std::vector<gchar*> list;
  for (const auto& u : uris) list.push_back(const_cast<gchar*>(u.c_str()));
  list.push_back(nullptr);
  GtkClipboard* clipboard = gtk_clipboard_get(gdk_atom_intern_static_string("PANE_TEST_DROP"));
  const GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_clipboard_set_with_data(
      clipboard, &target, 1,
      +[](GtkClipboard*, GtkSelectionData* data, guint, gpointer owner_data) {
        gtk_selection_data_set_uris(data, static_cast<gchar**>(owner_data));
      },
      nullptr, list.data());
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("text/uri-list"));
  gtk_clipboard_clear(clipboard);
  return data;
}

TEST_F(WindowEventTest, DroppingTwoFilesReportsHoverThenDropWithAbsolutePaths) {
  window::MainWindow& main = open_window();
  record({"pane://file-drop-hover", "pane://file-drop", "pane://file-drop-cancelled"}, &main);

  gchar* tmp = g_dir_make_tmp("pane-drop-XXXXXX", nullptr);
  const fs::path dir = tmp;
  g_free(tmp);
  const std::vector<std::string> paths{(dir / "a.txt").string(), (dir / "b c ü.txt").string()};
  std::vector<std::string> uris;
  for (const auto& p : paths) {
    std::ofstream(p) << "x";
    gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    uris.emplace_back(uri);
    g_free(uri);
  }
  GtkSelectionData* data = uri_list_selection(uris);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(gtk_selection_data_get_length(data) > 0, true);

  // A drag context from GDK's own drag start, with the window as source.
  GList* targets = g_list_append(nullptr, gdk_atom_intern_static_string("text/uri-list"));
  GdkDragContext* context = gdk_drag_begin(gtk_widget_get_window(GTK_WIDGET(main.gtk_window())), targets);
  g_list_free(targets);
  ASSERT_NE(context, nullptr);

  WebKitWebView* view = main.web_view();
  g_signal_emit_by_name(view, "drag-data-received", context, 10, 10, data, 0u, GDK_CURRENT_TIME);
  gboolean handled = FALSE;
  g_signal_emit_by_name(view, "drag-drop", context, 10, 10, GDK_CURRENT_TIME, &handled);
  EXPECT_TRUE(handled);
  ASSERT_TRUE(wait_for("pane://file-drop", "main", Json(paths), &main)) << got(&main);
  // The paths are forgotten once reported: a further drop without new drag
  // data is the web engine's, and reports nothing.
  g_signal_emit_by_name(view, "drag-drop", context, 10, 10, GDK_CURRENT_TIME, &handled);
  // Window events are sent to the page as they are emitted, so reading the
  // page now also reads whatever that drop reported.
  EXPECT_EQ(got(&main), Json::array({Json::array({"pane://file-drop-hover", "main", paths}),
                                     Json::array({"pane://file-drop", "main", paths})}));

  // Leaving with a time stamp is an ordinary leave; with zero, or a failed
  // drag, the drop was cancelled.
  js("__got.length = 0; return 0", &main);
  g_signal_emit_by_name(view, "drag-leave", context, 1234u);
  g_signal_emit_by_name(view, "drag-leave", context, 0u);
  gboolean failed_handled = FALSE;
  g_signal_emit_by_name(view, "drag-failed", context, GTK_DRAG_RESULT_ERROR, &failed_handled);
  // Events arrive in the order they were emitted, so once both cancels are
  // in, anything the ordinary leave caused is in too.
  ASSERT_TRUE(run_until([&] {
    const Json all = got(&main);
    return std::count_if(all.begin(), all.end(), [](const Json& e) { return e[0] == "pane://file-drop-cancelled"; }) >=
           2;
  })) << got(&main);
  EXPECT_EQ(got(&main), Json::parse(R"([["pane://file-drop-cancelled","main",null],
                                        ["pane://file-drop-cancelled","main",null]])"));

  gdk_drag_abort(context, GDK_CURRENT_TIME);
  g_object_unref(context);
  gtk_selection_data_free(data);
  fs::remove_all(dir);
}

// Selection data holding plain text (no URI list), from the same private
// selection.
GtkSelectionData* text_selection(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(gdk_atom_intern_static_string("PANE_TEST_DROP"));
  gtk_clipboard_set_text(clipboard, text.c_str(), -1);
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("UTF8_STRING"));
  gtk_clipboard_clear(clipboard);
  return data;
}

// A drag context from GDK's own drag start, with the window as source.
GdkDragContext* begin_drag(window::MainWindow& w, const char* target) {
  GList* targets = g_list_append(nullptr, gdk_atom_intern(target, FALSE));
  GdkDragContext* context = gdk_drag_begin(gtk_widget_get_window(GTK_WIDGET(w.gtk_window())), targets);
  g_list_free(targets);
  return context;
}

// The paths of a drag belong to that drag alone: a cancelled file drag
// leaves nothing behind for the next drag's drop, and a leave that comes
// just before the drop of the same drag (as on Wayland) keeps them. (No
// motion is sent: the web engine would ask the display server for the
// synthetic drag's data.)
TEST_F(WindowEventTest, FileDropPathsBelongToTheirOwnDrag) {
  window::MainWindow& main = open_window();
  record({"pane://file-drop", "pane://file-drop-cancelled"}, &main);
  WebKitWebView* view = main.web_view();
  const std::string path = "/tmp/pane-stale-drop.txt";
  GtkSelectionData* files = uri_list_selection({"file://" + path});
  GtkSelectionData* text = text_selection("just text");
  ASSERT_NE(files, nullptr);
  ASSERT_NE(text, nullptr);
  gboolean handled = FALSE;

  // A file drag that is cancelled (leave with time 0), then a text drag
  // that is dropped: the text drop is the web engine's, no file-drop.
  GdkDragContext* file_drag = begin_drag(main, "text/uri-list");
  g_signal_emit_by_name(view, "drag-data-received", file_drag, 10, 10, files, 0u, GDK_CURRENT_TIME);
  g_signal_emit_by_name(view, "drag-leave", file_drag, 0u);
  GdkDragContext* text_drag = begin_drag(main, "UTF8_STRING");
  g_signal_emit_by_name(view, "drag-data-received", text_drag, 10, 10, text, 0u, GDK_CURRENT_TIME);
  g_signal_emit_by_name(view, "drag-drop", text_drag, 10, 10, GDK_CURRENT_TIME, &handled);
  ASSERT_TRUE(wait_for("pane://file-drop-cancelled", "main", nullptr, &main)) << got(&main);
  // Window events reach the page through the main queue in the order they
  // were raised; a script queued after the drop arrives after any event the
  // drop raised.
  runtime::MainQueue::instance().post_script(main.handle(), "window.__fence = true");
  ASSERT_TRUE(run_until([&] { return js("return window.__fence === true", &main) == "true"; }));
  EXPECT_EQ(got(&main), Json::parse(R"([["pane://file-drop-cancelled","main",null]])"));

  // A file drag whose drop follows a leave of the same drag still drops.
  js("__got.length = 0; return 0", &main);
  GdkDragContext* wayland_drag = begin_drag(main, "text/uri-list");
  g_signal_emit_by_name(view, "drag-data-received", wayland_drag, 10, 10, files, 0u, GDK_CURRENT_TIME);
  g_signal_emit_by_name(view, "drag-leave", wayland_drag, 1234u);
  g_signal_emit_by_name(view, "drag-drop", wayland_drag, 10, 10, GDK_CURRENT_TIME, &handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(wait_for("pane://file-drop", "main", Json::array({path}), &main)) << got(&main);

  for (GdkDragContext* context : {file_drag, text_drag, wayland_drag}) {
    gdk_drag_abort(context, GDK_CURRENT_TIME);
    g_object_unref(context);
  }
  gtk_selection_data_free(files);
  gtk_selection_data_free(text);
}

}  // namespace
}  // namespace pane::test
