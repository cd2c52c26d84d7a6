// The owner of a GObject signal connection: the handler is disconnected
// when its owner goes, whether the instance is still there or not.
#pragma once

#include <glib-object.h>

#include <utility>

namespace pane::runtime {

// A signal connection that is undone when its owner goes. It holds the
// instance weakly: whichever of the two goes first, undoing it is safe.
class SignalConnection {
 public:
  SignalConnection() { g_weak_ref_init(&instance_, nullptr); }
  SignalConnection(gpointer instance, gulong id) : id_(id) { g_weak_ref_init(&instance_, instance); }
  SignalConnection(SignalConnection&& o) noexcept : id_(std::exchange(o.id_, 0)) { take_instance(o); }
  SignalConnection& operator=(SignalConnection&& o) noexcept {
    if (this == &o) return *this;
    disconnect();
    id_ = std::exchange(o.id_, 0);
    g_weak_ref_clear(&instance_);
    take_instance(o);
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() {
    disconnect();
    g_weak_ref_clear(&instance_);
  }

  void disconnect() {
    if (const gulong id = std::exchange(id_, 0)) {
      if (gpointer instance = g_weak_ref_get(&instance_)) {
        if (g_signal_handler_is_connected(instance, id)) g_signal_handler_disconnect(instance, id);
        g_object_unref(instance);
      }
    }
    g_weak_ref_set(&instance_, nullptr);
  }

 private:
  // A GWeakRef is known to GLib by its address, so it is never copied:
  // the object is read out of the other one and watched from here.
  void take_instance(SignalConnection& o) {
    gpointer instance = g_weak_ref_get(&o.instance_);
    g_weak_ref_init(&instance_, instance);
    if (instance) g_object_unref(instance);
    g_weak_ref_set(&o.instance_, nullptr);
  }

  GWeakRef instance_;
  gulong id_ = 0;
};

}  // namespace pane::runtime
