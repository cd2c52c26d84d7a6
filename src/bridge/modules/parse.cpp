// Reading a module request into a command. The module and command sets are
// tables; each answered command has a table of its fields. The reader is
// strict in the way a JSON deserialiser is: members are read in the order
// the page wrote them and the first fault wins, then the first missing
// required field (in declaration order) is reported; members that a command
// does not use are ignored.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bridge/modules/dispatch.hpp"
#include "support/concat.hpp"
#include "support/label.hpp"

namespace pane::bridge {

namespace modules {

namespace {

using namespace std::literals;

// --- Fault texts -------------------------------------------------------

Error missing_field(std::string_view name) { return Error::of(concat("missing field `", name, "`")); }

// For a value of the wrong JSON kind. A value of the right kind but out of range gets
// `invalid_value` instead: for an event id, "7" is an invalid type and -1 an invalid value.
Error invalid_type(const Json& found, std::string_view expected) {
  return Error::of(concat("invalid type: ", json_kind(found), ", expected ", expected));
}

Error invalid_value(const Json& found, std::string_view expected) {
  return Error::of(concat("invalid value: ", json_kind(found), ", expected ", expected));
}

// The kind and the bare name travel with the text, because `parse_module_request` finds this fault
// by its kind and may replace the text with a refusal.
Error unknown_name(std::string_view name, std::span<const std::string_view> expected) {
  return Error::of(ErrorKind::UnknownName, unknown_variant_text(name, expected), std::string(name));
}

// Null both for an absent member and for an `object` that is no object, so a caller that must tell
// the two apart tests `is_object` first. A member that holds JSON null is found. The pointer leads
// into `object` and is good only as long as that is.
const Json* member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(std::string(name));
  return it == object.end() ? nullptr : &*it;
}

// --- Value readers -----------------------------------------------------

constexpr std::string_view kStringWanted = "a string";
constexpr std::string_view kObjectWanted = "a map";

Result<std::string> read_string(const Json& v) {
  if (!v.is_string()) return invalid_type(v, kStringWanted);
  return v.get<std::string>();
}

// JSON null reads as absent, while an empty string stays a present, empty value.
Result<std::optional<std::string>> read_optional_string(const Json& v) {
  if (v.is_null()) return std::optional<std::string>();
  PANE_TRY_VALUE(std::string s, read_string(v));
  return std::optional<std::string>(std::move(s));
}

Result<std::string> read_event_name(const Json& v) {
  auto s = read_string(v);
  if (s && !is_valid_label(*s)) return Error::of(std::string(kEventNameRule));
  return s;
}

// The tests go from the outside in: the read succeeded, a label is there, the label keeps the
// rule. A null label therefore skips the character rule.
Result<std::optional<std::string>> read_event_window_label(const Json& v) {
  auto s = read_optional_string(v);
  if (s && *s && !is_valid_label(**s)) return Error::of(std::string(kWindowLabelRule));
  return s;
}

// Accepts integers from 0 to the maximum of `Int`. A number stored as floating point, such as 1.5,
// is an invalid type. The sign is tested before the value is fetched as unsigned, since -1 would
// otherwise wrap to the largest 64-bit value and pass as a handler.
template <class Int>
Result<Int> read_unsigned(const Json& v, std::string_view wanted) {
  if (!v.is_number_integer()) return invalid_type(v, wanted);
  // The reader stores non-negative integers as unsigned, but a value built
  // in code may hold one as signed.
  if (!v.is_number_unsigned() && v.get<std::int64_t>() < 0) return invalid_value(v, wanted);
  // For 32 bits, 4294967295 passes and 4294967296 is refused, so the cast below never cuts a
  // value. For 64 bits this test cannot fail.
  if (v.get<std::uint64_t>() > std::numeric_limits<Int>::max()) return invalid_value(v, wanted);
  return static_cast<Int>(v.get<std::uint64_t>());
}

// Joins a value reader to a command's member, so that a row of a field table can be one
// expression. `U` may differ from `T` where it converts, and a read error is handed on to
// `read_fields`.
template <class T, class U>
Result<void> assign(T& into, Result<U> read) {
  PANE_TRY_VALUE(into, std::move(read));
  return {};
}

// --- Field tables ------------------------------------------------------

template <class C>
struct Field {
  std::string_view name;
  // Asks only that the member is present. A null value counts as present and is judged by `read`.
  bool required;
  // A plain function pointer, so the lambdas in the tables must not capture anything; that is also
  // what lets the tables be constexpr.
  Result<void> (*read)(const Json& value, C& into);
};

// Faults in members that are present come before missing ones: for `unlisten`, {"eventId": -1}
// reports the invalid value, not the missing `event`, while {} reports `event`, the first required
// row.
template <class C, std::size_t N>
Result<Command> read_fields(const Json& object, const std::array<Field<C>, N>& fields) {
  if (!object.is_object()) return invalid_type(object, kObjectWanted);
  C command{};
  std::array<bool, N> seen{};
  for (auto it = object.begin(); it != object.end(); ++it) {
    for (std::size_t i = 0; i < N; ++i) {
      // A key that matches no row runs through the inner loop without effect, which is how unused
      // members are ignored.
      if (it.key() != fields[i].name) continue;
      PANE_TRY(fields[i].read(it.value(), command));
      seen[i] = true;
      break;
    }
  }
  // Walks the table, not the object, so the order of the rows decides which missing field is
  // named.
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].required && !seen[i]) return missing_field(fields[i].name);
  }
  return Command(std::move(command));
}

// Has the signature of `Parse` so that it can stand in a command table. The message is not looked
// at, so extra members do no harm.
template <class C>
Result<Command> no_arguments(const Json&) {
  return Command(C{});
}

constexpr std::array<Field<Listen>, 3> kListenFields{{
    {"event", true, [](const Json& v, Listen& c) { return assign(c.event, read_event_name(v)); }},
    {"windowLabel", false, [](const Json& v, Listen& c) { return assign(c.window_label, read_event_window_label(v)); }},
    {"handler", true,
     [](const Json& v, Listen& c) {
       return assign(c.handler, read_unsigned<std::uint64_t>(v, "a non-negative integer"));
     }},
}};

constexpr std::array<Field<Unlisten>, 2> kUnlistenFields{{
    {"event", true, [](const Json& v, Unlisten& c) { return assign(c.event, read_event_name(v)); }},
    {"eventId", true,
     [](const Json& v, Unlisten& c) {
       // The same width as the ids that `listen` hands out. A larger number is refused here
       // instead of being cut down to the id of some other listener.
       return assign(c.event_id, read_unsigned<std::uint32_t>(v, "an unsigned 32-bit integer"));
     }},
}};

constexpr std::array<Field<Emit>, 3> kEmitFields{{
    {"event", true, [](const Json& v, Emit& c) { return assign(c.event, read_event_name(v)); }},
    {"windowLabel", false, [](const Json& v, Emit& c) { return assign(c.window_label, read_event_window_label(v)); }},
    {"payload", false,
     [](const Json& v, Emit& c) {
       // Takes any JSON value as it is, so this row cannot fail. An explicit null and an absent
       // payload give the same command.
       c.payload = v;
       return Result<void>();
     }},
}};

constexpr std::array<Field<ShellOpen>, 2> kOpenFields{{
    {"path", true, [](const Json& v, ShellOpen& c) { return assign(c.path, read_string(v)); }},
    {"with", false, [](const Json& v, ShellOpen& c) { return assign(c.with, read_optional_string(v)); }},
}};

// --- Window queries ----------------------------------------------------

// The read-only queries that `manage` answers are bridge/window_query.hpp's.
// Every other `type` is refused with the label the window label table gives
// it.

struct LabelRow {
  std::string_view name;
  std::string_view label;
};

// Keep the count in step with the rows: too small does not compile, and too large adds rows with
// an empty name and label, which an empty `type` would then match. Some labels cannot be derived
// from the name, such as those of the toggles and of `__toggleDevtools`.
constexpr std::array<LabelRow, 31> kWindowLabels{{
    {"center", "window > center"},
    {"requestUserAttention", "window > requestUserAttention"},
    {"setResizable", "window > setResizable"},
    {"setTitle", "window > setTitle"},
    {"maximize", "window > maximize"},
    {"unmaximize", "window > unmaximize"},
    {"toggleMaximize", "window > maximize and window > unmaximize"},
    {"__toggleMaximize", "window > maximize and window > unmaximize"},
    {"minimize", "window > minimize"},
    {"unminimize", "window > unminimize"},
    {"show", "window > show"},
    {"hide", "window > hide"},
    {"close", "window > close"},
    {"setDecorations", "window > setDecorations"},
    {"setAlwaysOnTop", "window > setAlwaysOnTop"},
    {"setContentProtected", "window > setContentProtected"},
    {"setSize", "window > setSize"},
    {"setMinSize", "window > setMinSize"},
    {"setMaxSize", "window > setMaxSize"},
    {"setPosition", "window > setPosition"},
    {"setFullscreen", "window > setFullscreen"},
    {"setIcon", "window > setIcon"},
    {"setSkipTaskbar", "window > setSkipTaskbar"},
    {"setCursorGrab", "window > setCursorGrab"},
    {"setCursorVisible", "window > setCursorVisible"},
    {"setCursorIcon", "window > setCursorIcon"},
    {"setCursorPosition", "window > setCursorPosition"},
    {"setIgnoreCursorEvents", "window > setIgnoreCursorEvents"},
    {"startDragging", "window > startDragging"},
    {"print", "window > print"},
    {"__toggleDevtools", "devtools"},
}};

constexpr std::string_view kWindowFallbackLabel = "window";

// The `cmd` object of `manage`: `type` names the query; `payload` is read
// by no query.
Result<WindowQuery> read_window_query(const Json& v) {
  // Tested here because `member` would turn a non-object into a missing `type`.
  if (!v.is_object()) return invalid_type(v, kObjectWanted);
  const Json* type = member(v, "type");
  if (!type) return missing_field("type");
  PANE_TRY_VALUE(const std::string name, read_string(*type));
  if (const auto query = window_query_named(name)) return *query;
  // The page does not see this list of names: `parse_module_request` replaces the text for the
  // Window module. A `type` of "setTitle" ends as "'window > setTitle' not in the allowlist
  // (docs/modules.md)".
  return unknown_name(name, kWindowQueryNames);
}

// This `cmd` is the query object inside `data`, not the command name "manage" that stands beside
// `data` in the message.
constexpr std::array<Field<ManageWindow>, 2> kManageFields{{
    {"label", false, [](const Json& v, ManageWindow& c) { return assign(c.label, read_optional_string(v)); }},
    {"cmd", true, [](const Json& v, ManageWindow& c) { return assign(c.query, read_window_query(v)); }},
}};

// --- Command and module tables -----------------------------------------

using Parse = Result<Command> (*)(const Json& arguments);

// An answered command has a parser; a refused one has its permission label
// and is never parsed further.
struct CommandRow {
  std::string_view name;
  // Null marks the command as refused; `read_request` tests this pointer, not the label.
  Parse parse;
  std::string_view refused_label;
};

// The row order shows in replies: an unknown App command is answered with these names in this
// order, the refused ones included.
constexpr std::array<CommandRow, 5> kAppCommands{{
    {"getAppVersion", no_arguments<GetAppVersion>, {}},
    {"getAppName", no_arguments<GetAppName>, {}},
    {"getPaneVersion", no_arguments<GetPaneVersion>, {}},
    {"show", nullptr, "app > show"},
    {"hide", nullptr, "app > hide"},
}};

constexpr std::array<CommandRow, 2> kWindowCommands{{
    {"createWebview", nullptr, "window > create"},
    {"manage", [](const Json& data) { return read_fields(data, kManageFields); }, {}},
}};

// One label for four commands; it names both permissions, and `refusal_text` quotes it whole.
constexpr std::string_view kShellExecuteLabel = "shell > execute or shell > sidecar";
constexpr std::array<CommandRow, 5> kShellCommands{{
    {"open", [](const Json& m) { return read_fields(m, kOpenFields); }, {}},
    {"execute", nullptr, kShellExecuteLabel},
    {"executeAndReturn", nullptr, kShellExecuteLabel},
    {"stdinWrite", nullptr, kShellExecuteLabel},
    {"killChild", nullptr, kShellExecuteLabel},
}};

constexpr std::array<CommandRow, 3> kEventCommands{{
    {"listen", [](const Json& m) { return read_fields(m, kListenFields); }, {}},
    {"unlisten", [](const Json& m) { return read_fields(m, kUnlistenFields); }, {}},
    {"emit", [](const Json& m) { return read_fields(m, kEmitFields); }, {}},
}};

// The two permission queries are answered, always with a denial (see notification.cpp), while
// showing a notification is refused before its arguments are read.
constexpr std::array<CommandRow, 3> kNotificationCommands{{
    {"requestNotificationPermission", no_arguments<RequestNotificationPermission>, {}},
    {"isNotificationPermissionGranted", no_arguments<IsNotificationPermissionGranted>, {}},
    {"notification", nullptr, "notification > all"},
}};

// Where a module's command arguments sit in its message: beside `cmd`, or
// in the object under `data`.
enum class Arguments { BesideCmd, InData };

struct ModuleRow {
  std::string_view name;
  Arguments arguments;
  std::span<const CommandRow> commands;
};

// With `BesideCmd` the parser gets the whole message, so `read_fields` also meets `cmd` there and
// skips it as an unused member. A command of such a module cannot have an argument of that name.
constexpr std::array<ModuleRow, 5> kModules{{
    {kAppModule, Arguments::BesideCmd, kAppCommands},
    {kWindowModule, Arguments::InData, kWindowCommands},
    {kShellModule, Arguments::BesideCmd, kShellCommands},
    {kEventModule, Arguments::BesideCmd, kEventCommands},
    {kNotificationModule, Arguments::BesideCmd, kNotificationCommands},
}};

// Matches the exact name, case included, and returns a pointer into the table, or null. Callers
// that pass a `std::array` must name `Row`, because it cannot be deduced through the conversion to
// a span.
template <class Row>
const Row* find_row(std::span<const Row> rows, std::string_view name) {
  for (const Row& row : rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The names are views into the tables. The vector itself need only last until `unknown_name` has
// built its text.
template <class Row>
std::vector<std::string_view> row_names(std::span<const Row> rows) {
  std::vector<std::string_view> names;
  names.reserve(rows.size());
  for (const Row& row : rows) names.push_back(row.name);
  return names;
}

// The reader's own result, before unknown names become refusals.
Result<Command> read_request(std::string_view module_name, const Json& payload) {
  // The module is looked up before the payload is touched, so an unknown module is reported even
  // when the payload is malformed.
  const ModuleRow* module = find_row<ModuleRow>(kModules, module_name);
  if (!module) return unknown_name(module_name, row_names<ModuleRow>(kModules));

  // A payload that is no object also ends as a missing `message`, whereas a `message` of the wrong
  // kind gets its own fault below.
  const Json* message = member(payload, "message");
  if (!message) return missing_field("message");
  if (!message->is_object()) return invalid_type(*message, kObjectWanted);

  const Json* cmd = member(*message, "cmd");
  if (!cmd) return missing_field("cmd");
  if (!cmd->is_string()) return invalid_type(*cmd, kStringWanted);
  // A reference into `payload`, not a copy; it is used only while the payload is alive.
  const std::string& name = cmd->get_ref<const std::string&>();

  const CommandRow* command = find_row(module->commands, name);
  if (!command) return unknown_name(name, row_names(module->commands));
  // A refused command fails here, whatever its arguments are.
  if (!command->parse) return Error::of(refusal_text(command->refused_label));

  if (module->arguments == Arguments::BesideCmd) return command->parse(*message);
  const Json* data = member(*message, "data");
  if (!data) return missing_field("data");
  // Whether `data` is an object is left to the parser: `read_fields` reports any other kind as an
  // invalid type.
  return command->parse(*data);
}

}  // namespace

std::string refusal_text(std::string_view label) {
  return concat("'", label, "' not in the allowlist (", kModulesDocs, ")");
}

std::string not_enabled_text(std::string_view module) {
  return concat("The `", module, "` module is not enabled. You must enable one of its APIs in the allowlist.");
}

std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> expected) {
  std::string s = concat("unknown variant `", name, "`, ");
  if (expected.empty()) return concat(s, "there are no variants");
  if (expected.size() == 1) return concat(s, "expected `", expected[0], "`");
  if (expected.size() == 2) return concat(s, "expected `", expected[0], "` or `", expected[1], "`");
  append_all(s, "expected one of ");
  // The separator goes before each name but the first: a, b and c give "`a`, `b`, `c`".
  for (std::size_t i = 0; i < expected.size(); ++i) append_all(s, i > 0 ? ", `" : "`", expected[i], "`");
  return s;
}

std::string_view window_permission_label(std::string_view name) {
  for (const LabelRow& row : kWindowLabels) {
    if (row.name == name) return row.label;
  }
  // Reached for an unknown `type` and also for an unknown command of the Window module, since both
  // arrive here as an unknown name.
  return kWindowFallbackLabel;
}

}  // namespace modules

Result<modules::Command> parse_module_request(std::string_view module, const Json& payload) {
  auto read = modules::read_request(module, payload);
  if (read) return read;
  Error error = std::move(read).error();

  // An unknown name is turned into the refusal that fits it. The name is
  // compared as a reader of the text would see it: up to its first
  // backquote, so a name that itself holds a backquote is cut there and the
  // text stays as it is.
  if (error.kind != ErrorKind::UnknownName) return error;
  // Without a backquote `find` gives npos and the whole name is kept. The view points into
  // `error`, which must stay unmoved until the comparisons are done.
  const std::string_view name = std::string_view(error.subject).substr(0, error.subject.find('`'));

  // An unknown module is its own subject, so "Fs" equals `module` and gets the not-enabled text.
  // "F`s" is cut to "F", does not match, and keeps the text that lists the known modules.
  if (name == module) return Error::of(modules::not_enabled_text(module));
  if (module == modules::kWindowModule) return Error::of(modules::refusal_text(modules::window_permission_label(name)));
  // What is left, such as an unknown Shell or Event command, goes out with the list of expected
  // names.
  return error;
}

}  // namespace pane::bridge
