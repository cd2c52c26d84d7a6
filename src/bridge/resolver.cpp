#include "bridge/resolver.hpp"

#include "bridge/reply.hpp"

namespace pane::bridge {

void Resolver::respond(Json value) && { std::move(*this).outcome(Outcome::success(std::move(value))); }

void Resolver::reject(std::string message) && { std::move(*this).outcome(Outcome::failure(Json(std::move(message)))); }

void Resolver::outcome(const Outcome& result) && {
  auto window = std::move(window_);
  if (!window) return;  // already used
  // The page that asked died with its web process: nobody waits for this.
  if (window->page_process() != process_) return;
  window->evaluate(reply_script(result.ok ? callback_ : error_, result.value));
}

}  // namespace pane::bridge
