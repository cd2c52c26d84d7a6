/*
 * Keeps listener ids per window, sends scripts to a window's page and holds the list of windows.
 * Scripts run directly on the main thread and go through the main queue from any other. The window
 * list is guarded by its own mutex; a listener registry has no lock and relies on its window's.
 */
#include "bridge/window_handle.hpp"

#include "runtime/main_queue.hpp"

namespace pane::bridge {

void ListenerRegistry::add(Key key, std::uint32_t id) { map_[std::move(key)].insert(id); }

void ListenerRegistry::remove(std::uint32_t id) {
  for (auto it = map_.begin(); it != map_.end(); ++it) {
    if (it->second.erase(id) > 0) {
      // Erasing invalidates the iterator, so the function must return before the loop advances it.
      if (it->second.empty()) map_.erase(it);
      return;
    }
  }
}

bool ListenerRegistry::has_listener(const std::string& about, const std::string& event) const {
  // A listener stored without a label hears the event whichever window it is about.
  return map_.contains(Key{std::nullopt, event}) || map_.contains(Key{about, event});
}

void WindowHandle::evaluate(std::string script) {
  if (runtime::on_main_thread()) {
    if (page_) page_->evaluate(std::move(script));
    return;
  }
  // The weak reference means a queued script does not keep its window alive.
  runtime::MainQueue::instance().post_script(weak_from_this(), std::move(script));
}

void WindowSet::add(std::shared_ptr<WindowHandle> window) {
  std::lock_guard lock(mutex_);
  windows_.push_back(std::move(window));
}

void WindowSet::remove(const WindowHandle* window) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [&](const auto& w) { return w.get() == window; });
}

std::shared_ptr<WindowHandle> WindowSet::find(std::string_view label) const {
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_) {
    if (w->label() == label) return w;
  }
  return nullptr;
}

// Returns a copy, so callers can walk it without holding the lock.
std::vector<std::shared_ptr<WindowHandle>> WindowSet::all() const {
  std::lock_guard lock(mutex_);
  return windows_;
}

std::vector<std::string> WindowSet::labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& w : windows_) out.push_back(w->label());
  return out;
}

std::size_t WindowSet::size() const {
  std::lock_guard lock(mutex_);
  return windows_.size();
}

}  // namespace pane::bridge
