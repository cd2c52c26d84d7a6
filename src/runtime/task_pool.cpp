#include "runtime/task_pool.hpp"

#include <glib.h>

#include <algorithm>
#include <thread>

namespace pane::runtime {

namespace {
// Openers waited for at once; more wait their turn in the pool's queue. A
// bound, because a page could ask for any number of them.
constexpr int kWaitingThreads = 32;
}  // namespace

struct TaskPool::Impl {
  GThreadPool* pool = nullptr;
};

TaskPool::TaskPool(int max_threads) : impl_(new Impl) {
  impl_->pool = g_thread_pool_new(
      [](gpointer data, gpointer) {
        auto* task = static_cast<std::function<void()>*>(data);
        (*task)();
        delete task;
      },
      nullptr, max_threads, FALSE, nullptr);
}

TaskPool& TaskPool::instance() {
  // Workers live until the process ends.
  static TaskPool* pool = new TaskPool(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
  return *pool;
}

TaskPool& TaskPool::waiting() {
  static TaskPool* pool = new TaskPool(kWaitingThreads);
  return *pool;
}

void TaskPool::spawn(std::function<void()> task) {
  g_thread_pool_push(impl_->pool, new std::function<void()>(std::move(task)), nullptr);
}

}  // namespace pane::runtime
