#include "program/commands.hpp"

#include <array>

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
struct RecoveryCommand {
  std::string_view cmd;
  bridge::RecoveryAction action;
  std::string_view refusal;  // the answer when the window does not act
};

constexpr std::array kRecoveryCommands{
    RecoveryCommand{"offlineRetry", bridge::RecoveryAction::Retry, "nothing to retry"},
    RecoveryCommand{"offlineQuit", bridge::RecoveryAction::Quit, "not the failed-load page"},
    RecoveryCommand{"crashReload", bridge::RecoveryAction::Reload, "nothing to reload"},
    RecoveryCommand{"crashQuit", bridge::RecoveryAction::Quit, "not the crash page"},
};

// The row of `table` named `cmd`, or null.
template <class Row, std::size_t N>
const Row* row_for(const std::array<Row, N>& table, std::string_view cmd) {
  for (const auto& row : table) {
    if (row.cmd == cmd) return &row;
  }
  return nullptr;
}

// What those pages show: each asks the window, which answers from what it
// saw, only while it shows that page.
struct RecoveryPageQuery {
  std::string_view cmd;
  bridge::RecoveryPage page;
  std::string_view refusal;
};

constexpr std::array kRecoveryPageQueries{
    RecoveryPageQuery{"offlinePage", bridge::RecoveryPage::FailedLoad, "not the failed-load page"},
    RecoveryPageQuery{"crashPage", bridge::RecoveryPage::Crash, "not the crash page"},
};

}  // namespace

void handle_command(const bridge::RequestContext& context, bridge::Resolver resolver) {
  if (const RecoveryPageQuery* query = row_for(kRecoveryPageQueries, context.cmd)) {
    bridge::Page* page = context.window ? context.window->page() : nullptr;
    Json values = page ? page->recovery_page_values(query->page) : Json(nullptr);
    if (values.is_null()) {
      std::move(resolver).reject(std::string(query->refusal));
    } else {
      std::move(resolver).respond(std::move(values));
    }
    return;
  }
  if (const RecoveryCommand* recovery = row_for(kRecoveryCommands, context.cmd)) {
    bridge::Page* page = context.window ? context.window->page() : nullptr;
    if (page && page->perform_recovery(recovery->action)) {
      std::move(resolver).respond(nullptr);
    } else {
      std::move(resolver).reject(std::string(recovery->refusal));
    }
    return;
  }
  std::move(resolver).outcome(run_command(context.cmd, context.payload));
}

}  // namespace pane::program
