#include "bridge/resolver.hpp"

#include "bridge/reply.hpp"

namespace pane::bridge {

void Resolver::respond(Json value) && { std::move(*this).outcome(Outcome::success(std::move(value))); }

void Resolver::reject(std::string message) && { std::move(*this).outcome(Outcome::failure(Json(std::move(message)))); }

void Resolver::outcome(const Outcome& result) && {
  auto window = std::move(window_);
  if (!window) return;  // already used
  window->evaluate(reply_script(result.ok ? callback_ : error_, result.value));
}

}  // namespace pane::bridge
