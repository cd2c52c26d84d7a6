// Owning references to reference-counted GLib values (GObjects, GVariants,
// GRegexes, main loops), which say at the call site whether a reference is
// adopted (transfer full) or taken (transfer none), and signal connections
// that are undone when their owner goes.
#pragma once

#include <glib-object.h>

#include <cstddef>
#include <type_traits>
#include <utility>

namespace pane::runtime {

// One reference to a `T` whose count `Ref` raises and `Unref` lowers. `Sink`,
// where the type has floating references, takes a floating one as ours.
template <class T, auto Ref, auto Unref, auto Sink = nullptr>
class CountedRef {
 public:
  CountedRef() = default;
  ~CountedRef() { reset(); }
  CountedRef(const CountedRef& other) : ptr_(other.ptr_) {
    if (ptr_) Ref(ptr_);
  }
  CountedRef(CountedRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  CountedRef& operator=(CountedRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  // Takes over a reference the caller owns (a constructor's result).
  static CountedRef adopt(T* ptr) {
    CountedRef r;
    r.ptr_ = ptr;
    return r;
  }
  // Adds a reference of our own to a value owned elsewhere.
  static CountedRef ref(T* ptr) {
    CountedRef r;
    r.ptr_ = ptr;
    if (ptr) Ref(ptr);
    return r;
  }
  // Takes a floating value (a new widget, a new variant) as our own
  // reference; on one that is not floating it adds one.
  static CountedRef ref_sink(T* ptr)
    requires(!std::is_same_v<decltype(Sink), std::nullptr_t>)
  {
    CountedRef r;
    r.ptr_ = ptr;
    if (ptr) Sink(ptr);
    return r;
  }

  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  void reset() {
    if (auto* p = std::exchange(ptr_, nullptr)) Unref(p);
  }

 private:
  T* ptr_ = nullptr;
};

template <class T>
using GRef = CountedRef<T, &g_object_ref, &g_object_unref, &g_object_ref_sink>;
using VariantRef = CountedRef<GVariant, &g_variant_ref, &g_variant_unref, &g_variant_ref_sink>;
using RegexRef = CountedRef<GRegex, &g_regex_ref, &g_regex_unref>;
using MainLoopRef = CountedRef<GMainLoop, &g_main_loop_ref, &g_main_loop_unref>;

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
