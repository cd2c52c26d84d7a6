#include "runtime/main_queue.hpp"

#include <thread>
#include <vector>

#include <glib.h>

namespace pane::runtime {

namespace {
std::thread::id g_main_thread;
}

void mark_main_thread() { g_main_thread = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == g_main_thread; }

MainQueue& MainQueue::instance() {
  static MainQueue* queue = new MainQueue();  // lives until the process ends
  return *queue;
}

void MainQueue::post(std::function<void()> fn) { push(Item{std::move(fn), {}, {}}); }

void MainQueue::post_script(std::weak_ptr<ScriptTarget> target, std::string script) {
  push(Item{{}, std::move(target), std::move(script)});
}

void MainQueue::push(Item item) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
    if (!scheduled_) {
      scheduled_ = true;
      wake = true;
    }
  }
  if (wake) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer) -> gboolean {
          instance().drain();
          return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
  }
}

void MainQueue::drain() {
  std::deque<Item> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(items_);
    scheduled_ = false;
  }
  // Scripts that waited together for the same window are evaluated as one
  // script, in posting order: one trip to the web process instead of many.
  std::shared_ptr<ScriptTarget> window;
  std::vector<std::string> scripts;
  const auto flush = [&] {
    if (!window) return;
    if (scripts.size() == 1) {
      window->evaluate(std::move(scripts.front()));
    } else {
      window->evaluate(join_scripts(scripts));
    }
    scripts.clear();
    window.reset();
  };
  for (Item& item : batch) {
    if (item.fn) {
      flush();
      item.fn();
      continue;
    }
    auto target = item.target.lock();
    if (!target) continue;  // the window is gone: its scripts are dropped
    if (target != window) {
      flush();
      window = std::move(target);
    }
    scripts.push_back(std::move(item.script));
  }
  flush();
}

std::string join_scripts(const std::vector<std::string>& scripts) {
  // Each script keeps its own failure: an exception in one (a page's event
  // handler, say) is reported to the page asynchronously and the rest run.
  constexpr std::string_view kOpen = "try {";
  constexpr std::string_view kClose = "\n} catch (e) { setTimeout(() => { throw e; }); }\n";
  std::size_t size = 0;
  for (const auto& s : scripts) size += s.size() + kOpen.size() + kClose.size();
  std::string joined;
  joined.reserve(size);
  for (const auto& s : scripts) {
    joined += kOpen;
    joined += s;
    joined += kClose;
  }
  return joined;
}

}  // namespace pane::runtime
