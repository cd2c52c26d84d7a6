#include "runtime/task_pool.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>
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

namespace {

// A worker runs one task; the task was handed over by spawn().
void run_task(gpointer data, gpointer) {
  const std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  (*task)();
}

}  // namespace

// The pools and their workers live until the process ends.
TaskPool::TaskPool(int max_threads) : impl_(new Impl) {
  impl_->pool = g_thread_pool_new(&run_task, nullptr, max_threads, FALSE, nullptr);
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
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  g_thread_pool_push(impl_->pool, owned.release(), nullptr);
}

}  // namespace pane::runtime
