#include "bridge/events.hpp"

#include "bridge/reply.hpp"
#include "bridge/scripts.hpp"
#include "runtime/main_queue.hpp"

namespace pane::bridge {

bool emit_window_event(const WindowSet& windows, const WindowHandle& about, WindowEvent event, const Json& payload) {
  const std::string name(window_event_name(event));
  bool sent = false;
  std::string script;
  for (const auto& target : windows.all()) {
    const bool listens =
        target->with_listeners([&](const ListenerRegistry& r) { return r.has_listener(about.label(), name); });
    if (!listens) continue;
    if (script.empty()) script = event_script(event_delivery_fn_name(), name, about.label(), payload);
    // Through the queue that carries module replies, even from the main
    // thread: a `listen` whose page script is still queued has its id in
    // the registry already, and its record must be in the page before the
    // event arrives there.
    runtime::MainQueue::instance().post_script(target, script);
    sent = true;
  }
  return sent;
}

}  // namespace pane::bridge
