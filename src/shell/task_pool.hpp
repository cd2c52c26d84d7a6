// Worker threads for module commands (a GLib thread pool).
#pragma once

#include <functional>

namespace pane::shell {

class TaskPool {
 public:
  static TaskPool& instance();
  // Runs `task` on a worker thread. Safe from any thread.
  void spawn(std::function<void()> task);

 private:
  TaskPool();
  struct Impl;
  Impl* impl_;
};

}  // namespace pane::shell
