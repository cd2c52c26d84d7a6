#include "bridge/handle.hpp"

#include <algorithm>

#include "bridge/reply.hpp"
#include "bridge/request.hpp"
#include "support/log_text.hpp"

namespace pane::bridge {

namespace {

void diagnostic(std::string_view line) { write_log_line(line); }

}  // namespace

std::string plugin_name(std::string_view cmd) {
  std::string name;
  name.reserve(cmd.size());
  constexpr std::string_view kPrefix = "plugin:";
  for (std::size_t i = 0; i < cmd.size();) {
    if (cmd.substr(i, kPrefix.size()) == kPrefix) {
      i += kPrefix.size();
    } else {
      name += cmd[i++];
    }
  }
  if (const auto bar = name.find('|'); bar != std::string::npos) name.resize(bar);
  return name;
}

void Bridge::handle_message(const std::shared_ptr<WindowHandle>& window, std::string_view text) const {
  // Everything here is linear in the size of the text: a page can post any
  // number of megabytes, and the window (close button included) waits for
  // this to end. Until the key is known the payload is only checked.
  auto parsed = parse_request(text, PayloadMode::check);
  if (!parsed) {
    window->evaluate(json_error_script(parsed.error().debug));
    return;
  }
  Request& req = *parsed;

  // The key proves that the message came through our start-up scripts. The
  // lines never show either value.
  if (!req.invoke_key) {
    diagnostic("bridge: dropped a message that carried no invoke key");
    return;
  }
  if (*req.invoke_key != invoke_key) {
    diagnostic("bridge: dropped a message whose invoke key did not match");
    return;
  }
  // The page's URL now, not when the message was posted: a page that has
  // navigated away must not act with the rights of the one before.
  const std::string url = window->page() ? window->page()->uri() : std::string();
  const bool local = is_local_url(url);
  AccessLookup access;
  if (!local && remote_access) access = remote_access->lookup(window->label(), url);

  // Access is decided before the payload is built, so that a refused
  // request costs only the pass that checked it. Building cannot fail where
  // that pass did not, so the page gets the same answer in either order.
  const auto build_payload = [&]() {
    if (auto built = read_payload(text, req); !built) {
      // A reader that disagrees with itself is a fault of ours, reported
      // like any other reader fault.
      window->evaluate(json_error_script(built.error().debug));
      return false;
    }
    return true;
  };

  if (req.cmd == kInitializedCommand) {
    if (!build_payload()) return;
    if (auto it = req.payload.find("url"); it != req.payload.end() && it->is_string()) {
      const std::string page_url = it->get<std::string>();
      for (const auto& hook : page_load_hooks) hook(window, page_url);
    }
    return;
  }

  Resolver resolver(window, req.callback, req.error);
  if (!local && !access.granted) {
    std::move(resolver).reject(refusal_text(window->label(), url, access));
    return;
  }
  if (req.module && !local && !access.granted->module_access) {
    std::move(resolver).reject(std::string(kNotAllowedByScope));
    return;
  }
  const bool plugin_call = !req.module && req.cmd.starts_with("plugin:");
  const std::string name = plugin_call ? plugin_name(req.cmd) : std::string();
  if (plugin_call && !local) {
    const auto& allowed = access.granted->plugins;
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      std::move(resolver).reject(std::string(kNotAllowedByScope));
      return;
    }
  }

  if (!build_payload()) return;
  RequestContext context{window, std::move(req.cmd), std::move(req.payload)};
  if (req.module) {
    modules(std::move(*req.module), std::move(context), std::move(resolver));
    return;
  }
  if (!plugin_call) {
    command_handler(std::move(context), std::move(resolver));
    return;
  }
  const auto plugin = plugins.find(name);
  if (plugin == plugins.end()) {
    std::move(resolver).reject("plugin " + name + " not found");
    return;
  }
  const auto bar = context.cmd.find('|');
  context.cmd = bar == std::string::npos ? std::string() : context.cmd.substr(bar + 1);
  plugin->second(std::move(context), std::move(resolver));
}

}  // namespace pane::bridge
