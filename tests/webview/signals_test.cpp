// Typed connections: a handler connects only when it takes the signal's own
// parameters and returns its result, and a connection ends with its owner,
// whether or not the object it listens to is still there.
#include <gtest/gtest.h>

#include "window/signals.hpp"

namespace pane::window {
namespace {

struct Probe {
  void on_notify(GParamSpec*) { ++calls; }
  void on_load(WebKitLoadEvent) {}
  gboolean on_key(GdkEventKey*) { return FALSE; }
  void on_key_without_result(GdkEventKey*) {}
  int calls = 0;
};

template <auto Handler, class Return, class... Args>
constexpr bool connectable(Signal<Return, Args...> signal) {
  return requires(gpointer instance, Probe* probe) { connect<Handler>(instance, signal, probe); };
}

static_assert(connectable<&Probe::on_load>(signals::load_changed));
static_assert(connectable<&Probe::on_key>(signals::key_press_event));
static_assert(connectable<&Probe::on_notify>(signals::notify));
// Another parameter type, a missing result, a parameter too many.
static_assert(!connectable<&Probe::on_load>(signals::web_process_terminated));
static_assert(!connectable<&Probe::on_key_without_result>(signals::key_press_event));
static_assert(!connectable<&Probe::on_notify>(signals::destroy));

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
