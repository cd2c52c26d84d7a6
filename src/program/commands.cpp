#include "program/commands.hpp"

#include <array>
#include <optional>

#include "support/concat.hpp"

namespace pane::program {

namespace {

std::string greeting(std::string_view name) { return concat("Hello, ", name, "! You've been greeted from C++!"); }

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail) {
  return concat("invalid args `", key, "` for command `", command, "`: ", detail);
}

using Command = bridge::Outcome (*)(const Json& payload);

bridge::Outcome greet(const Json& payload) {
  const auto it = payload.find("name");
  if (it == payload.end()) {
    return bridge::Outcome::failure(invalid_args("name", "greet", "command greet missing required key name"));
  }
  if (!it->is_string()) {
    return bridge::Outcome::failure(
        invalid_args("name", "greet", concat("invalid type: ", json_kind(*it), ", expected a borrowed string")));
  }
  return bridge::Outcome::success(greeting(it->get_ref<const std::string&>()));
}

struct CommandEntry {
  std::string_view name;
  Command run;
};

constexpr std::array kCommands{CommandEntry{"greet", &greet}};

}  // namespace

bridge::Outcome run_command(std::string_view cmd, const Json& payload) {
  for (const auto& entry : kCommands) {
    if (entry.name == cmd) return entry.run(payload);
  }
  return bridge::Outcome::failure(concat("command ", cmd, " not found"));
}

namespace {

// The buttons of the window's own pages: the one for a service that cannot
// be reached, and the one for a page whose process keeps dying. Only a
// local page gets this far (the bridge refuses remote ones), and the window
// acts only while it shows the page that has the button; what is loaded is
// the address the window itself failed to load or lost, never one that a
// page names.
std::optional<bridge::RecoveryAction> parse_recovery_command(std::string_view cmd) {
  if (cmd == "offlineRetry") return bridge::RecoveryAction::Retry;
  if (cmd == "offlineQuit" || cmd == "crashQuit") return bridge::RecoveryAction::Quit;
  if (cmd == "crashReload") return bridge::RecoveryAction::Reload;
  return std::nullopt;
}

std::string refusal(bridge::RecoveryAction action) {
  switch (action) {
    case bridge::RecoveryAction::Retry: return "nothing to retry";
    case bridge::RecoveryAction::Reload: return "nothing to reload";
    case bridge::RecoveryAction::Quit: break;
  }
  return "not the failed-load page";
}

}  // namespace

void handle_command(const bridge::RequestContext& context, bridge::Resolver resolver) {
  if (const auto action = parse_recovery_command(context.cmd)) {
    bridge::Page* page = context.window ? context.window->page() : nullptr;
    if (page && page->perform_recovery(*action)) {
      std::move(resolver).respond(nullptr);
    } else {
      std::move(resolver).reject(refusal(*action));
    }
    return;
  }
  std::move(resolver).outcome(run_command(context.cmd, context.payload));
}

}  // namespace pane::program
