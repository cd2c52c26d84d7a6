#include "bridge/modules/dispatch.hpp"

#include <memory>
#include <utility>
#include <variant>

#include "bridge/modules/run.hpp"
#include "runtime/task_pool.hpp"

namespace pane::bridge {

namespace modules {

Result<void> send_script(WindowHandle& window, std::string script) {
  if (!window.alive()) return Error::of(std::string(kSendFailed));
  window.evaluate(std::move(script));
  return {};
}

}  // namespace modules

void dispatch_module(const ModuleEnv& env, const std::string& module, RequestContext context, Resolver resolver) {
  auto parsed = parse_module_request(module, context.payload);
  if (!parsed) {
    // Nothing runs for a request that does not read: answer it here.
    std::move(resolver).reject(std::move(parsed).error().message);
    return;
  }

  // The task pool takes copyable functions; the job owns the move-only
  // resolver and is shared by the one copy that runs.
  struct Job {
    ModuleEnv env;
    std::shared_ptr<WindowHandle> window;
    modules::Command command;
    Resolver resolver;
  };
  auto job = std::make_shared<Job>(Job{env, std::move(context.window), std::move(parsed).value(), std::move(resolver)});
  // Only a command that waits for another program takes a place among the
  // waiting tasks; the rest are answered on the pool of short commands, even
  // while every waiting place is taken by one that hangs.
  const bool blocks = std::visit([&](const auto& command) { return modules::blocks(job->env, command); }, job->command);
  runtime::TaskPool& pool = blocks ? runtime::TaskPool::waiting() : runtime::TaskPool::instance();
  pool.spawn([job] {
    Outcome outcome =
        std::visit([&](const auto& command) { return modules::run(job->env, job->window, command); }, job->command);
    std::move(job->resolver).outcome(outcome);
  });
}

}  // namespace pane::bridge
