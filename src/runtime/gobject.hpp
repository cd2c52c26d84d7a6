// Owning references to reference-counted GLib values (GObjects, GVariants,
// GRegexes, main loops), which say at the call site whether a reference is
// adopted (transfer full) or taken (transfer none).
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

}  // namespace pane::runtime
