#include "app/commands.hpp"

#include <array>
#include <optional>

namespace pane {

namespace {

std::string greeting(std::string_view name) {
  std::string s = "Hello, ";
  s += name;
  s += "! You've been greeted from C++!";
  return s;
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail) {
  std::string s = "invalid args `";
  s += key;
  s += "` for command `";
  s += command;
  s += "`: ";
  s += detail;
  return s;
}

using Command = bridge::Outcome (*)(const Json& payload);

bridge::Outcome greet(const Json& payload) {
  const auto it = payload.find("name");
  if (it == payload.end()) {
    return bridge::Outcome::failure(invalid_args("name", "greet", "command greet missing required key name"));
  }
  if (!it->is_string()) {
    return bridge::Outcome::failure(
        invalid_args("name", "greet", "invalid type: " + json_kind(*it) + ", expected a borrowed string"));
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
  std::string text = "command ";
  text += cmd;
  text += " not found";
  return bridge::Outcome::failure(std::move(text));
}

namespace {

// The buttons of the page a window shows when the service cannot be
// reached. Only a local page gets this far (the bridge refuses remote ones),
// and the window acts only while it shows that page; what is retried is the
// address the window itself failed to load, never one that a page names.
std::optional<bridge::FailedLoadAction> failed_load_action(std::string_view cmd) {
  if (cmd == "offlineRetry") return bridge::FailedLoadAction::Retry;
  if (cmd == "offlineQuit") return bridge::FailedLoadAction::Quit;
  return std::nullopt;
}

}  // namespace

void handle_command(const bridge::RequestContext& context, bridge::Resolver resolver) {
  if (const auto action = failed_load_action(context.cmd)) {
    bridge::Page* page = context.window ? context.window->page() : nullptr;
    if (page && page->failed_load_action(*action)) {
      std::move(resolver).respond(nullptr);
    } else {
      std::move(resolver).reject(*action == bridge::FailedLoadAction::Retry ? "nothing to retry"
                                                                            : "not the failed-load page");
    }
    return;
  }
  std::move(resolver).outcome(run_command(context.cmd, context.payload));
}

}  // namespace pane
