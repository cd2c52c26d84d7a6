// The one ordered queue from any thread to the main loop. Everything that a
// worker wants done on the main thread (page scripts, window queries) goes
// through it and runs there in posting order, with one wake-up per drain.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/script_target.hpp"

namespace pane::runtime {

// Records the calling thread as the main thread. Called once at start-up,
// before any worker exists.
void mark_main_thread();
bool on_main_thread();

class MainQueue {
 public:
  static MainQueue& instance();

  // Safe from any thread. `fn` runs on the main loop after everything posted
  // before it. Work still queued when the process exits never runs; work
  // that finds its window gone must settle its waiters itself.
  void post(std::function<void()> fn);
  // Safe from any thread: evaluate `script` in `target` (a window's page),
  // if it still exists when the main loop gets to it.
  void post_script(std::weak_ptr<ScriptTarget> target, std::string script);

  // Runs everything queued so far (main thread; also used by tests).
  void drain();

 private:
  struct Item {
    std::function<void()> fn;
    std::weak_ptr<ScriptTarget> target;
    std::string script;
  };
  void push(Item item);

  std::mutex mutex_;
  std::deque<Item> items_;
  bool scheduled_ = false;
};

// Joins scripts into one, each in its own try block, in order.
std::string join_scripts(const std::vector<std::string>& scripts);

}  // namespace pane::runtime
