// The event module: pages register listeners in their own listener table
// and emit named events to the pages of one or all windows. The native
// listener registry mirrors each window's registrations so that the shell
// knows which window events a window wants (see bridge/events.hpp).
#include <utility>

#include "bridge/modules/run.hpp"
#include "bridge/reply.hpp"
#include "bridge/scripts.hpp"
#include "support/random.hpp"

namespace pane::bridge::modules {

namespace {

// Native listeners of page events would be offered each emitted event and
// its payload as JSON text here, before any page. The program registers
// none, so there is nothing to offer; the hook keeps the order of the steps
// visible for when one is added.
void offer_to_native_listeners(std::string_view /*event*/, const Json& /*payload*/) {}

}  // namespace

Outcome run(const ModuleEnv&, const Requester& window, const Listen& command) {
  const std::uint32_t id = random_u32();
  // The page's table changes first, through the same ordered queue as the
  // reply, so the page has the record before it learns the id.
  if (auto sent = send_script(*window, listen_script(command.event, command.window_label, command.handler, id));
      !sent) {
    return Outcome::failure(Json(sent.error().message));
  }
  window->with_listeners([&](ListenerRegistry& registry) {
    registry.add(ListenerRegistry::Key{command.window_label, command.event}, id);
  });
  return Outcome::success(id);
}

Outcome run(const ModuleEnv&, const Requester& window, const Unlisten& command) {
  if (auto sent = send_script(*window, unlisten_script(command.event, command.event_id)); !sent) {
    return Outcome::failure(Json(sent.error().message));
  }
  window->with_listeners([&](ListenerRegistry& registry) { registry.remove(command.event_id); });
  return Outcome::success(nullptr);
}

Outcome run(const ModuleEnv& env, const Requester& window, const Emit& command) {
  offer_to_native_listeners(command.event, command.payload);

  std::vector<std::shared_ptr<WindowHandle>> targets;
  if (command.window_label) {
    // A label that no window has is no error: the event reaches nobody.
    if (auto target = env.windows->find(*command.window_label)) targets.push_back(std::move(target));
  } else {
    targets = env.windows->all();
  }

  const std::string script = event_script(event_delivery_fn_name(), command.event, window->label(), command.payload);
  for (const auto& target : targets) {
    if (auto sent = send_script(*target, script); !sent) return Outcome::failure(Json(sent.error().message));
  }
  return Outcome::success(nullptr);
}

}  // namespace pane::bridge::modules
