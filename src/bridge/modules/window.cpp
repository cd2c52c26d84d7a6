// The window module's `manage`: a read-only query answered by the window on
// the main thread while the task waits for it.
#include <future>
#include <memory>
#include <utility>

#include "bridge/modules/run.hpp"
#include "runtime/main_queue.hpp"

namespace pane::bridge::modules {

Outcome run(const ModuleEnv& env, const Requester& window, const ManageWindow& command) {
  std::shared_ptr<WindowHandle> target = window;
  if (command.label && !command.label->empty()) {
    target = env.windows->find(*command.label);
    if (!target) return Outcome::failure(Json(std::string(kWebviewNotFound)));
  }
  if (!target->alive()) return Outcome::failure(Json(std::string(kSendFailed)));

  // The promise lives in the posted work. If the main loop drops that work
  // unrun (it stopped), or the window lost its page before the work ran, the
  // promise is destroyed unset and the wait below ends with no answer.
  auto answer = std::make_shared<std::promise<Json>>();
  std::future<Json> future = answer->get_future();
  runtime::MainQueue::instance().post([answer = std::move(answer), target, query = command.query]() mutable {
    if (Page* page = target->page()) answer->set_value(page->query(query));
    answer.reset();
  });

  try {
    // No time limit: the main thread answers as soon as it gets to it.
    return Outcome::success(future.get());
  } catch (const std::future_error&) {
    return Outcome::failure(Json(std::string(kReceiveFailed)));
  }
}

}  // namespace pane::bridge::modules
