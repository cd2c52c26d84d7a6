/*
 * Runs closures on a shared GLib thread pool, created on first use; each closure is moved to the
 * heap, and the worker that runs it deletes it.
 */
#include "shell/task_pool.hpp"

#include <glib.h>

#include <thread>

namespace pane::shell {

struct TaskPool::Impl {
  GThreadPool* pool = nullptr;
};

TaskPool::TaskPool() : impl_(new Impl) {
  // hardware_concurrency() may return 0 when the count is unknown, so two threads are the floor.
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  impl_->pool = g_thread_pool_new(
      [](gpointer data, gpointer) {
        auto* task = static_cast<std::function<void()>*>(data);
        (*task)();
        delete task;
      },
      nullptr, static_cast<gint>(cores), FALSE, nullptr);
}

TaskPool& TaskPool::instance() {
  static TaskPool* pool = new TaskPool();  // workers live until the process ends
  return *pool;
}

void TaskPool::spawn(std::function<void()> task) {
  g_thread_pool_push(impl_->pool, new std::function<void()>(std::move(task)), nullptr);
}

}  // namespace pane::shell
