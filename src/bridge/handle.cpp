#include "bridge/handle.hpp"

#include <algorithm>
#include <optional>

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

namespace {

// Reads a message and checks its key; nothing when the message is dropped.
// Until the key is known the payload is only checked.
std::optional<Request> keyed_request(WindowHandle& window, std::string_view text, std::string_view invoke_key) {
  auto parsed = parse_request(text, PayloadMode::Check);
  if (!parsed) {
    window.evaluate(json_error_script(parsed.error().message));
    return std::nullopt;
  }
  // The key proves that the message came through our start-up scripts. The
  // lines never show either value.
  if (!parsed->invoke_key) {
    diagnostic("bridge: dropped a message that carried no invoke key");
    return std::nullopt;
  }
  if (*parsed->invoke_key != invoke_key) {
    diagnostic("bridge: dropped a message whose invoke key did not match");
    return std::nullopt;
  }
  return std::move(*parsed);
}

// What the page may ask, judged by its URL now, not when the message was
// posted: a page that has navigated away must not act with the rights of the
// one before.
struct PageAccess {
  std::string url;
  bool local = false;
  AccessLookup access;
};

PageAccess page_access(const Bridge& bridge, const WindowHandle& window) {
  PageAccess page;
  page.url = window.page() ? window.page()->uri() : std::string();
  page.local = is_local_url(page.url);
  if (!page.local && bridge.remote_access) page.access = bridge.remote_access->lookup(window.label(), page.url);
  return page;
}

// Builds the payload that was only checked. Building cannot fail where that
// check did not, so the page gets the same answer in either order; a reader
// that disagrees with itself is a fault of ours, reported like any other
// reader fault.
bool build_payload(WindowHandle& window, std::string_view text, Request& req) {
  if (auto built = read_payload(text, req); !built) {
    window.evaluate(json_error_script(built.error().message));
    return false;
  }
  return true;
}

// The refusal for a remote page that may not ask this; nothing when it may.
// `plugin` is null when the request is not for a plugin.
std::optional<std::string> refusal(const WindowHandle& window, const PageAccess& page, const Request& req,
                                   const std::string* plugin) {
  if (page.local) return std::nullopt;
  if (!page.access.granted) return refusal_text(window.label(), page.url, page.access);
  if (req.module && !page.access.granted->module_access) return std::string(kNotAllowedByScope);
  const auto& allowed = page.access.granted->plugins;
  if (plugin && std::find(allowed.begin(), allowed.end(), *plugin) == allowed.end()) {
    return std::string(kNotAllowedByScope);
  }
  return std::nullopt;
}

void route(const Bridge& bridge, RequestContext context, std::optional<std::string> module, bool plugin_call,
           const std::string& plugin, Resolver resolver) {
  if (module) {
    bridge.modules(std::move(*module), std::move(context), std::move(resolver));
    return;
  }
  if (!plugin_call) {
    bridge.command_handler(std::move(context), std::move(resolver));
    return;
  }
  const auto handler = bridge.plugins.find(plugin);
  if (handler == bridge.plugins.end()) {
    std::move(resolver).reject("plugin " + plugin + " not found");
    return;
  }
  const auto bar = context.cmd.find('|');
  context.cmd = bar == std::string::npos ? std::string() : context.cmd.substr(bar + 1);
  handler->second(std::move(context), std::move(resolver));
}

}  // namespace

void Bridge::handle_message(const std::shared_ptr<WindowHandle>& window, std::string_view text) const {
  // Everything here is linear in the size of the text: a page can post any
  // number of megabytes, and the window (close button included) waits for
  // this to end.
  auto keyed = keyed_request(*window, text, invoke_key);
  if (!keyed) return;
  Request& req = *keyed;
  const PageAccess page = page_access(*this, *window);

  if (req.cmd == kInitializedCommand) {
    if (!build_payload(*window, text, req)) return;
    if (auto it = req.payload.find("url"); it != req.payload.end() && it->is_string()) {
      const std::string page_url = it->get<std::string>();
      for (const auto& hook : page_load_hooks) hook(window, page_url);
    }
    return;
  }

  // Access is decided before the payload is built, so that a refused
  // request costs only the pass that checked it.
  Resolver resolver(window, req.callback, req.error);
  const bool plugin_call = !req.module && req.cmd.starts_with("plugin:");
  const std::string plugin = plugin_call ? plugin_name(req.cmd) : std::string();
  if (auto refused = refusal(*window, page, req, plugin_call ? &plugin : nullptr)) {
    std::move(resolver).reject(std::move(*refused));
    return;
  }
  if (!build_payload(*window, text, req)) return;
  RequestContext context{window, std::move(req.cmd), std::move(req.payload)};
  route(*this, std::move(context), std::move(req.module), plugin_call, plugin, std::move(resolver));
}

}  // namespace pane::bridge
