// The bridge's view of one window: its label and id, its page, and its
// listener registry. Shared by reference count; safe to hold on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge/window_query.hpp"
#include "runtime/script_target.hpp"
#include "support/json.hpp"

namespace pane::bridge {

// The buttons of the window's own pages: the one shown when the service
// cannot be reached (Retry, Quit) and the one shown when the page's web
// process died again and again (Reload, Quit).
enum class RecoveryAction { Retry, Reload, Quit };
// Those two pages, which show what the window saw and ask it for that.
enum class RecoveryPage { FailedLoad, Crash };

// The page shown in a window's web view. Main thread only.
class Page {
 public:
  virtual ~Page() = default;
  // Runs a script in the page (held until the first page commit).
  virtual void evaluate(std::string script) = 0;
  // The URL of the document whose scripts send the page's messages: the web
  // view's current URL, or the committed document's while a load of another
  // origin is under way.
  virtual std::string uri() const = 0;
  // Answers a read-only window query (`manage` of the window module).
  virtual Json query(WindowQuery query) = 0;
  // Acts for the buttons of the window's own pages; false when the window
  // does not show the page that has the button, or has nothing to load.
  virtual bool perform_recovery(RecoveryAction) { return false; }
  // What the window's own page `page` shows, from the window's own record
  // (never from the page's address); null when the window does not show it.
  virtual Json recovery_page_values(RecoveryPage) { return nullptr; }
};

// Listener ids registered by the pages of one window, keyed by
// (window label or none, event name).
class ListenerRegistry {
 public:
  using Key = std::pair<std::optional<std::string>, std::string>;
  void add(Key key, std::uint32_t id);
  // Removes `id` from the first key that holds it; drops emptied keys.
  void remove(std::uint32_t id);
  // Whether an event about window `about` named `event` has a listener here.
  bool has_listener(const std::string& about, const std::string& event) const;
  bool empty() const { return map_.empty(); }
  void clear() { map_.clear(); }

 private:
  std::map<Key, std::set<std::uint32_t>> map_;
};

class WindowHandle : public runtime::ScriptTarget, public std::enable_shared_from_this<WindowHandle> {
 public:
  WindowHandle(std::uint64_t id, std::string label) : id_(id), label_(std::move(label)) {}

  std::uint64_t id() const { return id_; }
  const std::string& label() const { return label_; }

  // Main thread only: the page appears with the web view and goes with it.
  void attach(Page* page) {
    page_ = page;
    alive_ = page != nullptr;
  }
  void detach() {
    page_ = nullptr;
    alive_ = false;
  }
  Page* page() const { return page_; }
  // Any thread: whether the window still has its page. A script sent to a
  // window that is gone cannot arrive.
  bool alive() const { return alive_.load(std::memory_order_acquire); }

  // Main thread: the page's web process ended, taking the document and its
  // pending requests with it. Any thread: which process a request came from,
  // so that a late reply to a dead document is dropped, not given to the
  // page that replaced it.
  void end_page_process() { process_.fetch_add(1, std::memory_order_acq_rel); }
  std::uint64_t page_process() const { return process_.load(std::memory_order_acquire); }

  // Any thread. On the main thread the script goes to the page at once;
  // from other threads it is queued to the main loop in posting order.
  // A window that is gone drops it silently.
  void evaluate(std::string script) override;

  // The listener registry, under the window's lock.
  template <class F>
  auto with_listeners(F&& f) {
    std::lock_guard lock(mutex_);
    return f(listeners_);
  }

 private:
  const std::uint64_t id_;
  const std::string label_;
  Page* page_ = nullptr;
  std::atomic<bool> alive_{false};
  std::atomic<std::uint64_t> process_{0};
  std::mutex mutex_;
  ListenerRegistry listeners_;
};

// The windows of the application, by label. Safe from any thread.
class WindowSet {
 public:
  void add(std::shared_ptr<WindowHandle> window);
  void remove(const WindowHandle* window);
  std::shared_ptr<WindowHandle> find(std::string_view label) const;
  std::vector<std::shared_ptr<WindowHandle>> all() const;
  std::vector<std::string> labels() const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<WindowHandle>> windows_;
};

}  // namespace pane::bridge
