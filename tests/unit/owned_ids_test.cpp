// The owners of GLib ids: a source id and a D-Bus signal subscription are
// given up exactly once, by whichever owner holds them last.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <functional>
#include <string>
#include <utility>

#include "runtime/bus_subscription.hpp"
#include "runtime/gobject.hpp"
#include "runtime/source_id.hpp"

namespace pane::runtime {
namespace {

// GLib says "Source ID … was not found" (a critical) when an id is removed
// twice; each test fails on any critical or warning of GLib's.
class OwnedIds : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* domain : {"GLib", "GLib-GIO"}) {
      handlers_.emplace_back(
          domain,
          g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), &record, &complaints_));
    }
  }
  void TearDown() override {
    for (const auto& [domain, id] : handlers_) g_log_remove_handler(domain, id);
    EXPECT_TRUE(complaints_.empty()) << complaints_;
  }

 private:
  static void record(const gchar*, GLogLevelFlags, const gchar* message, gpointer complaints) {
    static_cast<std::string*>(complaints)->append(message).append("\n");
  }
  std::string complaints_;
  std::vector<std::pair<const char*, guint>> handlers_;
};

struct Counts {
  int runs = 0;
  int removed = 0;
};

gboolean count_run(gpointer counts) {
  ++static_cast<Counts*>(counts)->runs;
  return G_SOURCE_CONTINUE;
}
void count_removed(gpointer counts) { ++static_cast<Counts*>(counts)->removed; }

SourceId counting_idle(Counts& counts) {
  return SourceId(g_idle_add_full(G_PRIORITY_DEFAULT, &count_run, &counts, &count_removed));
}

void iterate(int times = 3) {
  for (int i = 0; i < times; ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST_F(OwnedIds, ASourceIsRemovedOnceByItsLastOwner) {
  const struct {
    const char* what;
    std::function<void(SourceId)> end;  // takes the owner over, and ends it its way
  } cases[] = {
      {"destroyed", [](SourceId) {}},
      {"reset, then destroyed",
       [](SourceId id) {
         id.reset();
         EXPECT_FALSE(id);
       }},
      {"moved into another", [](SourceId id) { SourceId other(std::move(id)); }},
      {"move-assigned into an empty one",
       [](SourceId id) {
         SourceId other;
         other = std::move(id);
         EXPECT_TRUE(other);
         EXPECT_FALSE(id);  // a moved-from owner is empty
       }},
      {"assigned over", [](SourceId id) { id = SourceId(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Counts counts;
    c.end(counting_idle(counts));
    iterate();
    EXPECT_EQ(counts.removed, 1);
    EXPECT_EQ(counts.runs, 0) << "the source ran after its owner gave it up";
  }
}

TEST_F(OwnedIds, AMovedSourceRunsUntilItsNewOwnerGoes) {
  Counts counts;
  {
    SourceId first = counting_idle(counts);
    const SourceId second = std::move(first);
    iterate(1);
    EXPECT_EQ(counts.runs, 1);
  }
  iterate();
  EXPECT_EQ(counts.runs, 1);
  EXPECT_EQ(counts.removed, 1);
}

// A callback that ends its own source forgets the id, so the owner going
// later removes nothing.
TEST_F(OwnedIds, ASourceThatEndsItselfIsNotRemovedAgain) {
  struct Once {
    SourceId id;
    int runs = 0;
  } once;
  once.id = SourceId(g_idle_add(
      [](gpointer data) -> gboolean {
        auto* o = static_cast<Once*>(data);
        ++o->runs;
        o->id.forget();
        return G_SOURCE_REMOVE;
      },
      &once));
  iterate();
  EXPECT_EQ(once.runs, 1);
  EXPECT_FALSE(once.id);
}

// Two ends of a private D-Bus connection over a socket pair: no bus needed.
struct Peers {
  GRef<GDBusConnection> server;
  GRef<GDBusConnection> client;
};

Peers connect_peers() {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  Peers peers;
  auto finish = [](GObject*, GAsyncResult* result, gpointer out) {
    *static_cast<GRef<GDBusConnection>*>(out) =
        GRef<GDBusConnection>::adopt(g_dbus_connection_new_finish(result, nullptr));
  };
  const auto stream = [](int fd) {
    auto socket = GRef<GSocket>::adopt(g_socket_new_from_fd(fd, nullptr));
    return GRef<GSocketConnection>::adopt(g_socket_connection_factory_create_connection(socket.get()));
  };
  const auto server_stream = stream(fds[0]);
  const auto client_stream = stream(fds[1]);
  g_autofree gchar* guid = g_dbus_generate_guid();
  g_dbus_connection_new(G_IO_STREAM(server_stream.get()), guid,
                        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER |
                                             G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_ALLOW_ANONYMOUS),
                        nullptr, nullptr, finish, &peers.server);
  g_dbus_connection_new(G_IO_STREAM(client_stream.get()), nullptr, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT,
                        nullptr, nullptr, finish, &peers.client);
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while ((!peers.server || !peers.client) && g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  return peers;
}

void on_ping(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer counts) {
  ++static_cast<Counts*>(counts)->runs;
}

BusSubscription subscribe(GDBusConnection* bus, Counts& counts) {
  return BusSubscription(
      bus, g_dbus_connection_signal_subscribe(bus, nullptr, "org.example.Test", "Ping", nullptr, nullptr,
                                              G_DBUS_SIGNAL_FLAGS_NONE, &on_ping, &counts, &count_removed));
}

// Pings the client and waits for `counts` to hear it, or for a while.
void ping(const Peers& peers, const Counts& counts, int expected_runs) {
  g_autoptr(GError) error = nullptr;
  ASSERT_TRUE(g_dbus_connection_emit_signal(peers.server.get(), nullptr, "/org/example/Test", "org.example.Test",
                                            "Ping", nullptr, &error))
      << error->message;
  const gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
  while (counts.runs < expected_runs && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  iterate();
}

TEST_F(OwnedIds, ASubscriptionKeepsItsConnectionAndEndsOnceWithItsLastOwner) {
  Peers peers = connect_peers();
  ASSERT_TRUE(peers.server && peers.client);
  Counts counts;
  {
    BusSubscription first = subscribe(peers.client.get(), counts);
    // The owner keeps the connection it unsubscribes from.
    GDBusConnection* client = peers.client.get();
    g_object_add_weak_pointer(G_OBJECT(client), reinterpret_cast<gpointer*>(&client));
    peers.client.reset();
    ASSERT_NE(client, nullptr);
    g_object_remove_weak_pointer(G_OBJECT(client), reinterpret_cast<gpointer*>(&client));
    // Ours again: the last reference going would close the connection.
    peers.client = GRef<GDBusConnection>::ref(client);

    BusSubscription second = std::move(first);
    ping(peers, counts, 1);
    EXPECT_EQ(counts.runs, 1);
    BusSubscription third;
    third = std::move(second);
    third.reset();
    EXPECT_FALSE(third);
    ping(peers, counts, 2);
    EXPECT_EQ(counts.runs, 1) << "heard after its owner unsubscribed";
  }
  iterate();
  EXPECT_EQ(counts.removed, 1);
}

}  // namespace
}  // namespace pane::runtime
