// Typed connections: a handler connects only to what emits the signal, and
// only when it takes the signal's own parameters and returns its result;
// and a connection ends with its owner, whether or not the object it
// listens to is still there.
#include <gtest/gtest.h>

#include "runtime/gobject.hpp"
#include "window/signals.hpp"

namespace pane::window {

// The tests' own object, listed as the program lists its kinds.
PANE_GOBJECT_KIND(GtkAdjustment, GObject, GTK_TYPE_ADJUSTMENT);

namespace {

struct Probe {
  void on_notify(GParamSpec*) { ++calls; }
  void on_load(WebKitLoadEvent) {}
  gboolean on_key(GdkEventKey*) { return FALSE; }
  void on_key_without_result(GdkEventKey*) {}
  void on_download_failed(GError*) {}
  void on_response(gint) {}
  int calls = 0;
};

template <auto Handler, class Instance, class Emitter, class Return, class... Args>
constexpr bool connectable(Signal<Emitter, Return, Args...> signal) {
  return requires(Instance* instance, Probe* probe) { connect<Handler>(instance, signal, probe); };
}

static_assert(connectable<&Probe::on_load, WebKitWebView>(signals::load_changed));
static_assert(connectable<&Probe::on_key, GtkWidget>(signals::key_press_event));
static_assert(connectable<&Probe::on_notify, GtkAdjustment>(signals::notify));
// Another parameter type, a missing result, a parameter too many.
static_assert(!connectable<&Probe::on_load, WebKitWebView>(signals::web_process_terminated));
static_assert(!connectable<&Probe::on_key_without_result, GtkWidget>(signals::key_press_event));
static_assert(!connectable<&Probe::on_notify, GtkWidget>(signals::destroy));
// A signal of a widget on what derives from one, of GObject on any of them.
static_assert(connectable<&Probe::on_key, GtkWindow>(signals::key_press_event));
static_assert(connectable<&Probe::on_key, WebKitWebView>(signals::key_press_event));
static_assert(connectable<&Probe::on_response, GtkDialog>(signals::response));
static_assert(connectable<&Probe::on_notify, GNetworkMonitor>(signals::notify));
// Another emitter: a download's signal on a web view, a widget's on what
// is no widget, a dialog's on a window that need not be one, and anything
// on an untyped pointer.
static_assert(!connectable<&Probe::on_download_failed, WebKitWebView>(signals::failed));
static_assert(connectable<&Probe::on_download_failed, WebKitDownload>(signals::failed));
static_assert(!connectable<&Probe::on_key, GtkAdjustment>(signals::key_press_event));
static_assert(!connectable<&Probe::on_response, GtkWindow>(signals::response));
static_assert(!connectable<&Probe::on_notify, void>(signals::notify));

// Emitted only on what emits the signal, with its own parameters.
template <class Instance, class Emitter, class Return, class... Args, class... Given>
constexpr bool emittable(Signal<Emitter, Return, Args...> signal, Given... given) {
  return requires(Instance* instance) { emit(instance, signal, given...); };
}
static_assert(emittable<WebKitWebView>(signals::print, static_cast<WebKitPrintOperation*>(nullptr)));
static_assert(!emittable<WebKitPrintOperation>(signals::print, static_cast<WebKitPrintOperation*>(nullptr)));
static_assert(!emittable<WebKitWebView>(signals::print, static_cast<WebKitDownload*>(nullptr)));
static_assert(!emittable<WebKitWebView>(signals::print));

// Each listed parent is an ancestor in GLib's own type system: the static
// check above is only as sound as that list.
template <class Kind>
void expect_listed_parent() {
  using Parent = typename GObjectKind<Kind>::Parent;
  EXPECT_TRUE(g_type_is_a(GObjectKind<Kind>::type(), GObjectKind<Parent>::type()))
      << g_type_name(GObjectKind<Kind>::type()) << " is not a " << g_type_name(GObjectKind<Parent>::type());
}

template <class... Kinds>
void expect_listed_parents() {
  (expect_listed_parent<Kinds>(), ...);
}

TEST(GObjectKind, ListedParentsAreAncestorsInGLib) {
  expect_listed_parents<GtkWidget, GtkWindow, GtkDialog, GtkButton, GtkSearchEntry, GNetworkMonitor, WebKitWebView,
                        WebKitFindController, WebKitUserContentManager, WebKitWebContext, WebKitAutomationSession,
                        WebKitDownload, WebKitPrintOperation, GtkAdjustment>();
}

TEST(SignalConnection, EndsWithItsOwnerAndOutlivesTheObjectItListensTo) {
  auto adjustment = runtime::GRef<GtkAdjustment>::ref_sink(gtk_adjustment_new(0, 0, 10, 1, 1, 0));
  Probe probe;
  {
    const auto connection =
        connect<&Probe::on_notify>(adjustment.get(), signals::notify, &probe, {.detail = "value"});
    gtk_adjustment_set_value(adjustment.get(), 1);
    gtk_adjustment_set_lower(adjustment.get(), -1);  // another property: not this connection's
    EXPECT_EQ(probe.calls, 1);
  }
  gtk_adjustment_set_value(adjustment.get(), 2);
  EXPECT_EQ(probe.calls, 1) << "the handler ran after its connection went";

  // The object goes first: the connection, undone later, touches nothing of
  // it (the sanitizers see a use after free).
  auto connection = connect<&Probe::on_notify>(adjustment.get(), signals::notify, &probe, {.detail = "value"});
  auto moved = std::move(connection);
  adjustment.reset();
  moved.disconnect();
  EXPECT_EQ(probe.calls, 1);
}

// Assigning a connection over a live one undoes the one it replaces: a
// component that connects again (a new dialog, a new document) must not
// hear the old object too.
TEST(SignalConnection, AssignedOverALiveConnectionUndoesTheOneItReplaces) {
  auto adjustment = runtime::GRef<GtkAdjustment>::ref_sink(gtk_adjustment_new(0, 0, 10, 1, 1, 0));
  Probe first, second;
  auto connection = connect<&Probe::on_notify>(adjustment.get(), signals::notify, &first, {.detail = "value"});
  gtk_adjustment_set_value(adjustment.get(), 1);
  connection = connect<&Probe::on_notify>(adjustment.get(), signals::notify, &second, {.detail = "value"});
  gtk_adjustment_set_value(adjustment.get(), 2);
  EXPECT_EQ(first.calls, 1) << "the replaced connection still runs";
  EXPECT_EQ(second.calls, 1);
  // And over an empty one, or by one that was moved from.
  runtime::SignalConnection empty;
  empty = std::move(connection);
  connection = std::move(empty);
  gtk_adjustment_set_value(adjustment.get(), 3);
  EXPECT_EQ(second.calls, 2);
  connection = runtime::SignalConnection();
  gtk_adjustment_set_value(adjustment.get(), 4);
  EXPECT_EQ(second.calls, 2) << "assigning an empty connection left the old one";
}

}  // namespace
}  // namespace pane::window
