// The module message parser, fed a module name (the input's first line) and
// a payload (the rest, read as JSON by the bridge's reader). Every outcome is
// a command that carries what the message said, or one of the reply texts
// pages are documented to get: not enabled, a refusal with a known
// permission label, the reader's unknown-variant, missing-field and
// invalid-type texts, or the two name-rule texts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "bridge/modules/dispatch.hpp"
#include "bridge/request.hpp"
#include "check.hpp"
#include "support/json_reader.hpp"
#include "support/label.hpp"
#include "support/text.hpp"

namespace pane::fuzz {
namespace {

using namespace bridge::modules;

// Null means that the object lacks the name or is no object at all. A member whose value is JSON
// null still gives a pointer, so callers that treat the two alike must check for both. The pointer
// leads into the object and lasts only as long as it does.
const Json* member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(std::string(name));
  return it == object.end() ? nullptr : &*it;
}

// For members the parser must have read: a missing or non-string value here means it made a
// command out of nothing, and the run aborts.
std::string string_member(const Json& object, std::string_view name) {
  const Json* m = member(object, name);
  require(m && m->is_string(), "a parsed command lacks a string it was read from", name);
  return m->get<std::string>();
}

// The optional string `name` of `object` as the command must hold it.
std::optional<std::string> optional_member(const Json& object, std::string_view name) {
  const Json* m = member(object, name);
  // Missing and null both count as not given.
  if (!m || m->is_null()) return std::nullopt;
  require(m->is_string(), "a parsed command read a non-string", name);
  return m->get<std::string>();
}

// Written out by hand rather than taken from the bridge, so a query added there fails the check in
// check_command until it is listed here as well.
constexpr std::string_view kQueries[] = {
    "scaleFactor",  "innerPosition",  "outerPosition",  "innerSize",         "outerSize",
    "isFullscreen", "isMinimized",    "isMaximized",    "isFocused",         "isDecorated",
    "isResizable",  "isMaximizable",  "isMinimizable",  "isClosable",        "isVisible",
    "title",        "currentMonitor", "primaryMonitor", "availableMonitors", "theme",
};

// Reads the payload a second time, apart from the parser, and aborts if the command differs from
// it. The branches are separate ifs, not a chain, so one type can pass through several: Listen
// meets the checks for all event commands, then the window label, then the handler. A type without
// a branch gets only the checks on message and cmd, so a new command needs its own.
void check_command(std::string_view module, const Json& payload, const Command& command) {
  const Json* message = member(payload, "message");
  require(message && message->is_object(), "a command without a message object");
  const std::string cmd = string_member(*message, "cmd");
  // Module and cmd must both fit, so a command name sent to the wrong module is caught too.
  auto expect = [&](std::string_view m, std::string_view c) {
    require(module == m && cmd == c, "a command from another module or name", std::string(module) + " " + cmd);
  };
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        (void)c;
        if constexpr (std::is_same_v<C, GetAppVersion>) expect("App", "getAppVersion");
        if constexpr (std::is_same_v<C, GetAppName>) expect("App", "getAppName");
        if constexpr (std::is_same_v<C, GetPaneVersion>) expect("App", "getPaneVersion");
        if constexpr (std::is_same_v<C, RequestNotificationPermission>) {
          expect("Notification", "requestNotificationPermission");
        }
        if constexpr (std::is_same_v<C, IsNotificationPermissionGranted>) {
          expect("Notification", "isNotificationPermissionGranted");
        }
        if constexpr (std::is_same_v<C, ManageWindow>) {
          expect("Window", "manage");
          const Json* data = member(*message, "data");
          require(data && data->is_object(), "manage without a data object");
          const Json* query = member(*data, "cmd");
          require(query && query->is_object(), "manage without a query object");
          // The name comes from the parsed query and is compared with the type the page sent,
          // which tests the parser's mapping in both directions.
          const std::string_view name = window_query_name(c.query);
          require(string_member(*query, "type") == name, "manage answers another query than asked");
          bool known = false;
          for (const auto q : kQueries) known = known || q == name;
          require(known, "manage answers a query outside the read-only set", name);
          // Compares optionals: a label left out or null must stay empty in the command, and an
          // empty string must stay an empty string.
          require(c.label == optional_member(*data, "label"), "manage targets another window than named");
        }
        if constexpr (std::is_same_v<C, ShellOpen>) {
          expect("Shell", "open");
          require(c.path == string_member(*message, "path"), "open has another path than sent");
          require(c.with == optional_member(*message, "with"), "open has another program than sent");
        }
        if constexpr (std::is_same_v<C, Listen> || std::is_same_v<C, Unlisten> || std::is_same_v<C, Emit>) {
          expect("Event", std::is_same_v<C, Listen> ? "listen" : std::is_same_v<C, Unlisten> ? "unlisten" : "emit");
          require(c.event == string_member(*message, "event"), "event name differs from the message");
          require(is_valid_label(c.event), "an event name that breaks the character rule", c.event);
        }
        if constexpr (std::is_same_v<C, Listen> || std::is_same_v<C, Emit>) {
          require(c.window_label == optional_member(*message, "windowLabel"), "window label differs");
          require(!c.window_label || is_valid_label(*c.window_label), "a window label that breaks the rule");
        }
        if constexpr (std::is_same_v<C, Listen>) {
          const Json* h = member(*message, "handler");
          // is_number_integer holds for signed and unsigned JSON integers but not for a float, so
          // a command made from 7.0 would fail here.
          require(h && h->is_number_integer() && h->get<std::uint64_t>() == c.handler, "handler differs");
        }
        if constexpr (std::is_same_v<C, Unlisten>) {
          const Json* id = member(*message, "eventId");
          require(id && id->is_number_integer() && id->get<std::uint64_t>() == c.event_id, "eventId differs");
        }
        if constexpr (std::is_same_v<C, Emit>) {
          const Json* p = member(*message, "payload");
          // A payload left out must arrive as JSON null, the same as one sent as null.
          require(c.payload == (p ? *p : Json(nullptr)), "emit carries another payload than sent");
        }
      },
      command);
}

// The permission labels a refusal may carry. check_error builds the whole refusal text from each
// one and compares it exactly, so the spelling here must match the bridge's and the order does not
// matter.
constexpr std::string_view kLabels[] = {
    "app > show",
    "app > hide",
    "shell > execute or shell > sidecar",
    "notification > all",
    "window > create",
    "window",
    "devtools",
    "window > maximize and window > unmaximize",
    "window > center",
    "window > requestUserAttention",
    "window > setResizable",
    "window > setTitle",
    "window > maximize",
    "window > unmaximize",
    "window > minimize",
    "window > unminimize",
    "window > show",
    "window > hide",
    "window > close",
    "window > setDecorations",
    "window > setAlwaysOnTop",
    "window > setContentProtected",
    "window > setSize",
    "window > setMinSize",
    "window > setMaxSize",
    "window > setPosition",
    "window > setFullscreen",
    "window > setIcon",
    "window > setSkipTaskbar",
    "window > setCursorGrab",
    "window > setCursorVisible",
    "window > setCursorIcon",
    "window > setCursorPosition",
    "window > setIgnoreCursorEvents",
    "window > startDragging",
    "window > print",
};

// The name lists an unknown-variant text may offer: the modules, each
// module's commands, and the read-only window queries.
constexpr std::string_view kExpectedLists[] = {
    "one of `App`, `Window`, `Shell`, `Event`, `Notification`",
    "one of `getAppVersion`, `getAppName`, `getPaneVersion`, `show`, `hide`",
    "`createWebview` or `manage`",
    "one of `open`, `execute`, `executeAndReturn`, `stdinWrite`, `killChild`",
    "one of `listen`, `unlisten`, `emit`",
    "one of `requestNotificationPermission`, `isNotificationPermissionGranted`, `notification`",
};

// Accepts an error text if it matches one of the known forms, tried in turn, and aborts if none
// fits. The whole text is compared where it is fixed; where it quotes the input, the fixed parts
// around the quote are checked.
void check_error(std::string_view module, const Json& payload, std::string_view e) {
  if (e == not_enabled_text(module)) return;
  if (e == kEventNameRule || e == kWindowLabelRule) {
    require(module == "Event", "a name-rule text from another module than Event", module);
    return;
  }
  // Any label will do here: the check does not tie the label to the module or command that was
  // refused.
  for (const auto label : kLabels) {
    if (e == refusal_text(label)) return;
  }
  constexpr std::string_view kUnknown = "unknown variant `";
  if (e.starts_with(kUnknown)) {
    require(module != "Window", "Window answers an unknown name with the reader's text", e);
    bool listed = false;
    for (const auto list : kExpectedLists) {
      const std::string tail = "`, expected " + std::string(list);
      // The length test keeps head and tail from overlapping, which would make the subtraction
      // below wrap around. For an unknown name foo, the 17 bytes of the head and the tail are cut
      // off and the 3 bytes between them remain. As both ends are anchored, a name that holds
      // backticks is still taken whole.
      if (e.ends_with(tail) && e.size() >= kUnknown.size() + tail.size()) {
        const std::string_view name = e.substr(kUnknown.size(), e.size() - kUnknown.size() - tail.size());
        // The name is one the page sent: the module or its message's cmd.
        const Json* message = member(payload, "message");
        const Json* cmd = message ? member(*message, "cmd") : nullptr;
        listed = name == module || (cmd && cmd->is_string() && cmd->get_ref<const std::string&>() == name);
        require(listed, "an unknown name the page did not send", e);
      }
    }
    // Still false when the text ends in none of the known lists.
    require(listed, "an unknown-variant text with an undocumented list", e);
    return;
  }
  // Only the field name is checked, not whether the payload really lacks it.
  for (const std::string_view field : {"message", "cmd", "data", "type", "path", "event", "handler", "eventId"}) {
    if (e == "missing field `" + std::string(field) + "`") return;
  }
  for (const std::string_view head : {"invalid type: ", "invalid value: "}) {
    if (!e.starts_with(head)) continue;
    // The last match is taken because the part before it may describe the page's own value, which
    // could hold the same words.
    const auto at = e.rfind(", expected ");
    require(at != std::string_view::npos, "a type fault without what was expected", e);
    // 11 is the length of the separator just found, so a text ending in ", expected a map" leaves
    // "a map".
    const std::string_view wanted = e.substr(at + 11);
    // A wrong value, unlike a wrong type, can only concern a number, so just the two integer
    // wordings are allowed there.
    const bool ok = head == "invalid type: "
                        ? (wanted == "a string" || wanted == "a map" || wanted == "a non-negative integer" ||
                           wanted == "an unsigned 32-bit integer")
                        : (wanted == "a non-negative integer" || wanted == "an unsigned 32-bit integer");
    require(ok, "a type fault that expects something undocumented", e);
    return;
  }
  // Reached only when no form above matched; it aborts, so a new reply text must be added to this
  // function first.
  broken("an undocumented reply text", e);
}

}  // namespace
}  // namespace pane::fuzz

// Splits the input, parses it and checks either outcome. Inputs that cannot form a request return
// 0 early and are no failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pane;
  using namespace pane::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  // May be empty when the input starts with a newline. Later newlines belong to the payload.
  const std::string_view module = input.substr(0, newline);
  // Module names reach the parser from a request, which is valid UTF-8.
  if (!is_valid_utf8(module)) return 0;
  const auto payload = parse_json(input.substr(newline + 1));
  // Text that is not JSON stops here, since the module parser takes a value already read.
  if (!payload.ok()) return 0;

  const auto parsed = bridge::parse_module_request(module, *payload);
  if (parsed.ok()) {
    check_command(module, *payload, *parsed);
  } else {
    check_error(module, *payload, parsed.error().message);
  }
  return 0;
}
