// Owning references to GObjects that say at the call site whether a
// reference is adopted (transfer full) or taken (transfer none).
#pragma once

#include <glib-object.h>

#include <utility>

namespace pane::runtime {

template <class T>
class GRef {
 public:
  GRef() = default;
  ~GRef() { reset(); }
  GRef(const GRef& other) : ptr_(other.ptr_) {
    if (ptr_) g_object_ref(ptr_);
  }
  GRef(GRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  // Takes over a reference the caller owns (a constructor's result).
  static GRef adopt(T* ptr) {
    GRef r;
    r.ptr_ = ptr;
    return r;
  }
  // Adds a reference of our own to an object owned elsewhere.
  static GRef ref(T* ptr) {
    GRef r;
    r.ptr_ = ptr;
    if (ptr) g_object_ref(ptr);
    return r;
  }

  // Takes a floating object (a new widget, say) as our own reference; on an
  // object that is not floating it adds one.
  static GRef ref_sink(T* ptr) {
    GRef r;
    r.ptr_ = ptr;
    if (ptr) g_object_ref_sink(ptr);
    return r;
  }

  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  void reset() {
    if (auto* p = std::exchange(ptr_, nullptr)) g_object_unref(p);
  }

 private:
  T* ptr_ = nullptr;
};

// A signal connection that is undone when the owner goes away.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {}
  SignalConnection(SignalConnection&& o) noexcept
      : instance_(std::exchange(o.instance_, nullptr)), id_(std::exchange(o.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& o) noexcept {
    disconnect();
    instance_ = std::exchange(o.instance_, nullptr);
    id_ = std::exchange(o.id_, 0);
    return *this;
  }
  ~SignalConnection() { disconnect(); }
  void disconnect() {
    if (instance_ && id_ && g_signal_handler_is_connected(instance_, id_)) g_signal_handler_disconnect(instance_, id_);
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

}  // namespace pane::runtime
