/*
 * Moves work from any thread onto the GLib main loop. Closures and page scripts join one locked
 * queue in posting order, and an idle callback takes the whole queue and runs it; a flag keeps at
 * most one callback waiting.
 */
#include "shell/main_queue.hpp"

#include <thread>

#include <glib.h>

#include "bridge/window_handle.hpp"

namespace pane::shell {

namespace {
std::thread::id g_main_thread;
}

// g_main_thread has no lock, so set it before any other thread calls on_main_thread().
void mark_main_thread() { g_main_thread = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == g_main_thread; }

MainQueue& MainQueue::instance() {
  static MainQueue* queue = new MainQueue();  // lives until the process ends
  return *queue;
}

void MainQueue::post(std::function<void()> fn) { push(Item{std::move(fn), {}, {}}); }

void MainQueue::post_script(std::weak_ptr<bridge::WindowHandle> window, std::string script) {
  push(Item{{}, std::move(window), std::move(script)});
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
    // Emptying the queue and clearing the flag under one lock lets an item post again while the
    // batch runs: the mutex is free and a fresh callback gets scheduled.
    batch.swap(items_);
    scheduled_ = false;
  }
  for (Item& item : batch) {
    if (item.fn) {
      item.fn();
    } else if (auto window = item.window.lock()) {
      window->evaluate(std::move(item.script));
    }
  }
}

}  // namespace pane::shell
