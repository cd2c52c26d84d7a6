// The owner of a GLib source id (a timer, an idle callback): the source is
// removed when its owner goes or is reset, so no callback runs on an object
// that no longer exists, and no id is removed twice.
#pragma once

#include <glib.h>

#include <utility>

namespace pane::runtime {

class SourceId {
 public:
  SourceId() = default;
  // Takes over the id that g_timeout_add or g_idle_add returned.
  explicit SourceId(guint id) : id_(id) {}
  SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceId& operator=(SourceId&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  ~SourceId() { reset(); }

  explicit operator bool() const { return id_ != 0; }

  // Removes the source, if there is one.
  void reset() {
    if (const guint id = std::exchange(id_, 0)) g_source_remove(id);
  }
  // The source is ending by itself: its callback, which calls this, returns
  // G_SOURCE_REMOVE. GLib removes it, so the id is only forgotten.
  void forget() { id_ = 0; }

 private:
  guint id_ = 0;
};

}  // namespace pane::runtime
