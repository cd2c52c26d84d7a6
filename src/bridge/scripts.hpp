// The scripts every page gets at document start, and the listener-table
// scripts of the event module, built from the embedded .js files with the
// per-run values written in through the JSON writer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/app_config.hpp"
#include "support/json.hpp"

namespace pane::bridge {

struct StartupScriptValues {
  std::string handler_name;
  std::vector<std::string> window_labels;  // windows the application knows
  std::string current_label;
  std::string invoke_key;
  PatternKind pattern;  // the record's; pages see its name
  bool freeze_prototype = false;
  bool with_global_api = true;
};

// In injection order: window.ipc, message sender, window metadata, main script.
std::vector<std::string> startup_scripts(const StartupScriptValues& values);

// Replaces each `__PANE_TPL_<NAME>__` token with its JSON literal.
std::string fill_template(std::string_view tpl,
                          std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// The script-message handler name of a window: a 64-bit hash of its id.
std::string handler_name(std::uint64_t window_id);

// The per-process names of the event delivery function and the listener
// table: random UUIDs drawn once.
const std::string& event_delivery_fn_name();
const std::string& listener_table_name();

std::string listen_script(std::string_view event, const std::optional<std::string>& window_label, std::uint64_t handler,
                          std::uint32_t listener_id);
std::string unlisten_script(std::string_view event, std::uint32_t listener_id);

}  // namespace pane::bridge
