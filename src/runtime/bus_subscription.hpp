// The owner of a D-Bus signal subscription: it keeps the connection the
// subscription was made on, and unsubscribes when it goes or is reset.
#pragma once

#include <gio/gio.h>

#include <utility>

#include "runtime/gobject.hpp"

namespace pane::runtime {

class BusSubscription {
 public:
  BusSubscription() = default;
  // Takes over the id that g_dbus_connection_signal_subscribe returned on
  // `bus`, and a reference to `bus`.
  BusSubscription(GDBusConnection* bus, guint id) : bus_(GRef<GDBusConnection>::ref(bus)), id_(id) {}
  BusSubscription(BusSubscription&& other) noexcept
      : bus_(std::exchange(other.bus_, {})), id_(std::exchange(other.id_, 0)) {}
  BusSubscription& operator=(BusSubscription&& other) noexcept {
    if (this != &other) {
      reset();
      bus_ = std::exchange(other.bus_, {});
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  BusSubscription(const BusSubscription&) = delete;
  BusSubscription& operator=(const BusSubscription&) = delete;
  ~BusSubscription() { reset(); }

  explicit operator bool() const { return id_ != 0; }

  void reset() {
    if (const guint id = std::exchange(id_, 0)) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
    bus_.reset();
  }

 private:
  GRef<GDBusConnection> bus_;
  guint id_ = 0;
};

}  // namespace pane::runtime
