/*
 * Builds the JavaScript text that goes into pages: embedded templates have their named tokens
 * replaced by values already written as JSON. The start-up set is four scripts, the last of them
 * assembled from several templates inside one function. The main script and the listen and
 * unlisten scripts take the event names from the same per-process strings, so a script built later
 * finds the table that the start-up script was given. Those names and the templates are the only
 * shared state, and neither changes after first use.
 */
#include "bridge/scripts.hpp"

#include <variant>

#include "bridge/embedded_scripts.hpp"
#include "support/random.hpp"

namespace pane::bridge {

namespace {

constexpr std::string_view kTokenStart = "__PANE_TPL_";

// The current label is appended when the list lacks it, so the result names the current window
// even before the application lists it. An empty list with current label "main" gives
// [{"label":"main"}].
std::string labels_json(const std::vector<std::string>& labels, const std::string& current) {
  Json windows = Json::array();
  bool has_current = false;
  for (const auto& label : labels) {
    windows.push_back(Json{{"label", label}});
    has_current = has_current || label == current;
  }
  if (!has_current) windows.push_back(Json{{"label", current}});
  return to_json(windows);
}

}  // namespace

// One pass from left to right: an inserted value is not scanned again, so token text inside a
// value goes in as it is. Nothing is escaped here, so callers must pass finished JSON text. With
// NAME set to 7, "a __PANE_TPL_NAME__ b" becomes "a 7 b".
std::string fill_template(std::string_view tpl,
                          std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  out.reserve(tpl.size() + 256);
  std::size_t pos = 0;
  while (true) {
    const std::size_t start = tpl.find(kTokenStart, pos);
    if (start == std::string_view::npos) break;
    const std::size_t name_start = start + kTokenStart.size();
    // The name ends at the first double underscore, so HANDLER_NAME works as a name but one with
    // two underscores in a row would be cut short.
    const std::size_t end = tpl.find("__", name_start);
    if (end == std::string_view::npos) break;
    const std::string_view name = tpl.substr(name_start, end - name_start);
    out.append(tpl.substr(pos, start - pos));
    bool replaced = false;
    for (const auto& [key, value] : values) {
      if (key == name) {
        out.append(value);
        replaced = true;
        break;
      }
    }
    // An unknown token is left as it is: a reference error in the page is
    // easier to find than a silently missing value.
    if (!replaced) out.append(tpl.substr(start, end + 2 - start));
    pos = end + 2;
  }
  // Copies what follows the last complete token: the whole template when it has none, and an
  // unclosed token unchanged.
  out.append(tpl.substr(pos));
  return out;
}

std::string handler_name(std::uint64_t window_id) {
  // FNV-1a over the id's bytes: stable, and unrelated to the id's value.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // Bytes are taken lowest first by shifting, so the name does not depend on the machine's byte
  // order. The multiplication wraps at 64 bits, which the hash relies on.
  for (int i = 0; i < 8; ++i) {
    h ^= (window_id >> (8 * i)) & 0xFF;
    h *= 0x100000001b3ULL;
  }
  return std::to_string(h);
}

// Both names are read by pool workers, which still run while the process
// exits: left to the end of the process like the main queue, never
// destroyed under a worker.
const std::string& event_delivery_fn_name() {
  // A local static is initialised once even if several threads make the first call together, so
  // they all get the same name.
  static const std::string* name = new std::string(random_uuid_v4());
  return *name;
}

const std::string& listener_table_name() {
  static const std::string* name = new std::string(random_uuid_v4());
  return *name;
}

namespace {

// The name pages see for a bridge pattern.
std::string_view pattern_name(const PatternKind& pattern) {
  return std::holds_alternative<IsolationPattern>(pattern) ? "isolation" : "brownfield";
}

}  // namespace

std::vector<std::string> startup_scripts(const StartupScriptValues& v) {
  std::vector<std::string> scripts;
  scripts.reserve(4);
  const std::string handler = json_string(v.handler_name);
  scripts.push_back(fill_template(js::ipc, {{"HANDLER_NAME", handler}}));
  scripts.push_back(std::string(js::post_message));

  const std::string windows = labels_json(v.window_labels, v.current_label);
  const std::string current = to_json(Json{{"label", v.current_label}});
  scripts.push_back(fill_template(js::metadata, {{"WINDOWS", windows}, {"CURRENT_WINDOW", current}}));

  const std::string key = json_string(v.invoke_key);
  const std::string pattern = to_json(Json{{"pattern", pattern_name(v.pattern)}});
  const std::string event_fn = json_string(event_delivery_fn_name());
  const std::string listeners = json_string(listener_table_name());

  // The function wrapper gives the pieces one shared scope and keeps their declarations out of the
  // page's globals. The optional freeze comes first, so it runs before the code that follows it.
  std::string main = "(function () {\n";
  if (v.freeze_prototype) main += js::freeze_prototype;
  main += fill_template(js::pattern, {{"PATTERN", pattern}});
  main += fill_template(js::ipc_post, {{"INVOKE_KEY", key}});
  if (v.with_global_api) main += js::api;
  main += js::core;
  main += fill_template(js::event, {{"EVENT_FN", event_fn}, {"LISTENERS", listeners}});
  main += js::init;
  // The leading newline ends the last piece's line, so a trailing line comment there cannot
  // swallow the closing bracket. The sourceURL line gives the script a name in developer tools.
  main += "\n})();\n//# sourceURL=pane://scripts/main.js\n";
  scripts.push_back(std::move(main));
  return scripts;
}

std::string listen_script(std::string_view event, const std::optional<std::string>& window_label, std::uint64_t handler,
                          std::uint32_t listener_id) {
  const std::string listeners = json_string(listener_table_name());
  const std::string ev = json_string(event);
  const std::string id = std::to_string(listener_id);
  // No label becomes the bare word null, while a label spelled null becomes a quoted string, so
  // the two stay distinct.
  const std::string label = window_label ? json_string(*window_label) : std::string("null");
  // Handler 42 becomes the property name "_42", quoted as a JSON string.
  std::string property = "_";
  property += std::to_string(handler);
  const std::string handler_prop = json_string(property);
  return fill_template(
      js::listen,
      {{"LISTENERS", listeners}, {"EVENT", ev}, {"ID", id}, {"WINDOW_LABEL", label}, {"HANDLER", handler_prop}});
}

std::string unlisten_script(std::string_view event, std::uint32_t listener_id) {
  const std::string listeners = json_string(listener_table_name());
  const std::string ev = json_string(event);
  const std::string id = std::to_string(listener_id);
  return fill_template(js::unlisten, {{"LISTENERS", listeners}, {"EVENT", ev}, {"ID", id}});
}

}  // namespace pane::bridge
