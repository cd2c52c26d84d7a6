// Worker threads for module commands (GLib thread pools).
#pragma once

#include <functional>

namespace pane::runtime {

class TaskPool {
 public:
  // Short commands: queries, events, texts. As many threads as cores.
  static TaskPool& instance();
  // Commands that wait for another program (the shell module's `open`).
  // An opener may take as long as it likes (xdg-open waits for a browser
  // that it had to start), so these never take a thread of the pool above:
  // a few openers that hang would otherwise leave every later query and
  // event of every page without its reply.
  static TaskPool& waiting();

  // Runs `task` on a worker thread. Safe from any thread.
  void spawn(std::function<void()> task);

 private:
  explicit TaskPool(int max_threads);
  struct Impl;
  Impl* impl_;
};

}  // namespace pane::runtime
