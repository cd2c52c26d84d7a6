// Reading module requests: the texts a page gets for every request that
// does not run, and the commands that the ones that do run carry.
#include "bridge/modules/dispatch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace pane::bridge {
namespace {

using namespace std::literals;
using namespace modules;

constexpr std::string_view kDocs = "docs/modules.md";

// The label lands between the quotes unchanged, so a label that names two permissions stays inside
// one pair: `shell > execute or shell > sidecar` gives `'shell > execute or shell > sidecar' not
// in the allowlist (docs/modules.md)`. The tests compare whole strings, so a change to the wording
// here has to match the reader's text exactly.
std::string refusal(std::string_view label) {
  return "'" + std::string(label) + "' not in the allowlist (" + std::string(kDocs) + ")";
}

// Expected text when the name that could not be read is the module's own name. The module is
// quoted as it was sent, in the same case: "APP" comes back as `APP`.
std::string not_enabled(std::string_view module) {
  return "The `" + std::string(module) + "` module is not enabled. You must enable one of its APIs in the allowlist.";
}

// `payload` is the request payload as the page wrote it.
std::string parse_error(std::string_view module, std::string_view payload) {
  // The payload has to be valid JSON. Text that does not parse makes Json::parse throw, which ends
  // the test instead of giving a message to compare.
  auto parsed = parse_module_request(module, Json::parse(payload));
  // A marker that is no real error text. A request that parses against expectation then shows up
  // in the comparison as a readable mismatch, and the name tests below use the same marker to
  // expect success.
  if (parsed) return "<parsed>";
  return parsed.error().message;
}

// Counterpart of parse_error for requests that should run: C is the command type the parsed
// variant should hold. It returns a value, so it uses EXPECT rather than ASSERT, which can only
// return from void functions. After a failure the caller gets a default C and goes on, so later
// field checks may fail as well; the first failure is the one to read.
template <class C>
C parse_ok(std::string_view module, std::string_view payload) {
  auto parsed = parse_module_request(module, Json::parse(payload));
  EXPECT_TRUE(parsed) << payload << ": " << (parsed ? "" : parsed.error().message);
  if (!parsed) return C{};
  EXPECT_TRUE(std::holds_alternative<C>(*parsed)) << payload;
  // The alternative is tested again because the EXPECT above does not stop the function, and
  // std::get on the wrong alternative would throw.
  return std::holds_alternative<C>(*parsed) ? std::get<C>(*parsed) : C{};
}

// The views point at string literals, which outlive the table. `expected` owns its text because
// many rows build it with refusal() or not_enabled(), whose temporary results a view would
// outlive.
struct ErrorCase {
  std::string_view module;
  std::string_view payload;
  std::string expected;
};

// Uses EXPECT so that one bad row does not hide the rows after it. The module and payload are
// printed because the rows have no name of their own.
void check_all(const std::vector<ErrorCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(parse_error(c.module, c.payload), c.expected) << c.module << " " << c.payload;
  }
}

// Module names are matched exactly: "event" and "APP" are as unknown as "Fs". The "Http" row has
// no message at all and still gets the module error, which pins down that the name is checked
// first.
TEST(ModuleParse, UnknownModulesAreNotEnabled) {
  check_all({
      {"Fs", R"({"message": {"cmd": "readFile"}})", not_enabled("Fs")},
      {"event", R"({"message": {"cmd": "listen"}})", not_enabled("event")},
      {"APP", R"({"message": {"cmd": "getAppName"}})", not_enabled("APP")},
      // The module name is read before the message.
      {"Http", R"({})", not_enabled("Http")},
      {"", R"({"message": {}})", not_enabled("")},
      // The name between the first two backquotes of the reader's text is
      // compared with the module: a backquote in the name cuts it short, so
      // the reader's text goes out unchanged.
      {"F`s", R"({"message": {"cmd": "x"}})",
       "unknown variant `F`s`, expected one of `App`, `Window`, `Shell`, `Event`, `Notification`"},
  });
}

// The list in the text is the module's full set of commands in a fixed order. It includes ones
// that are refused when asked for, such as `show` and `hide` of App. In the last two rows the
// reader's text would begin "unknown variant `App`"; the quoted name equals the module, so the
// text is replaced by the one for a module that is not enabled.
TEST(ModuleParse, UnknownCommandsListTheModulesCommands) {
  check_all({
      {"App", R"({"message": {"cmd": "quit"}})",
       "unknown variant `quit`, expected one of `getAppVersion`, `getAppName`, `getPaneVersion`, `show`, `hide`"},
      {"App", R"({"message": {"cmd": "GetAppName"}})",
       "unknown variant `GetAppName`, expected one of `getAppVersion`, `getAppName`, `getPaneVersion`, `show`, `hide`"},
      {"Shell", R"({"message": {"cmd": "spawn"}})",
       "unknown variant `spawn`, expected one of `open`, `execute`, `executeAndReturn`, `stdinWrite`, `killChild`"},
      {"Event", R"({"message": {"cmd": "once"}})",
       "unknown variant `once`, expected one of `listen`, `unlisten`, `emit`"},
      {"Notification", R"({"message": {"cmd": "notify"}})",
       "unknown variant `notify`, expected one of `requestNotificationPermission`, "
       "`isNotificationPermissionGranted`, `notification`"},
      {"Event", R"({"message": {"cmd": ""}})", "unknown variant ``, expected one of `listen`, `unlisten`, `emit`"},
      // A command named like its module reads as an unknown module.
      {"App", R"({"message": {"cmd": "App"}})", not_enabled("App")},
      {"Event", R"({"message": {"cmd": "Event"}})", not_enabled("Event")},
  });
}

// The command lists in the tests around this one have three names or more and so only show the
// "one of" form. The forms for no name, one name and two names are checked by calling the function
// directly.
TEST(ModuleParse, UnknownVariantTextHasTheReadersThreeListForms) {
  const std::vector<std::string_view> one{"a"}, two{"a", "b"}, three{"a", "b", "c"}, none{};
  EXPECT_EQ(unknown_variant_text("x", one), "unknown variant `x`, expected `a`");
  EXPECT_EQ(unknown_variant_text("x", two), "unknown variant `x`, expected `a` or `b`");
  EXPECT_EQ(unknown_variant_text("x", three), "unknown variant `x`, expected one of `a`, `b`, `c`");
  EXPECT_EQ(unknown_variant_text("x", none), "unknown variant `x`, there are no variants");
}

TEST(ModuleParse, RefusedCommandsFailWithoutTheirArgumentsBeingRead) {
  // Arguments of every wrong kind: none of them is looked at.
  const std::vector<std::string_view> garbage{R"()", R"(, "program": 5)", R"(, "args": {"a": [1, {}]}, "options": "x")",
                                              R"(, "cmd2": null, "pid": -1)"};
  // The four shell commands that start or drive a process share one label that names two
  // permissions. The label is therefore looked up per command and cannot be built from the
  // command's name.
  const struct {
    std::string_view module;
    std::string_view cmd;
    std::string_view label;
  } refused[] = {
      {"App", "show", "app > show"},
      {"App", "hide", "app > hide"},
      {"Shell", "execute", "shell > execute or shell > sidecar"},
      {"Shell", "executeAndReturn", "shell > execute or shell > sidecar"},
      {"Shell", "stdinWrite", "shell > execute or shell > sidecar"},
      {"Shell", "killChild", "shell > execute or shell > sidecar"},
      {"Notification", "notification", "notification > all"},
  };
  // Seven commands with four kinds of extra members give 28 payloads. If a command began to read
  // its arguments before being refused, a text such as "invalid type: ..." would replace the
  // refusal here.
  for (const auto& r : refused) {
    for (const auto extra : garbage) {
      // The raw literal ends just after the opening quote of the command, so the closing quote is
      // added by hand. The extra text is empty or starts with its own comma: "show" with the
      // second entry becomes `{"message": {"cmd": "show", "program": 5}}`.
      const std::string payload = R"({"message": {"cmd": ")" + std::string(r.cmd) + "\"" + std::string(extra) + "}}";
      EXPECT_EQ(parse_error(r.module, payload), refusal(r.label)) << payload;
    }
  }
  // createWebview: whatever its data, or none.
  for (const auto data : {R"()", R"(, "data": 7)", R"(, "data": {"url": 1, "label": "a b"})", R"(, "data": null)"}) {
    // Here the literal already holds the closing quote of the command, so only the data and the
    // two braces follow. With empty data the member is absent, which is still a refusal; for
    // `manage` the same gap is reported as a missing field.
    const std::string payload = R"({"message": {"cmd": "createWebview")" + std::string(data) + "}}";
    EXPECT_EQ(parse_error("Window", payload), refusal("window > create")) << payload;
  }
}

// Most labels are "window > " followed by the type, but not all, so a new row should not be
// derived by that pattern. Both spellings of toggleMaximize need two permissions, and
// `__toggleDevtools` has a label outside the window group. Matching is exact, so `SetTitle` and
// `settitle` get the plain "window" fallback, and "set`Title" is cut to `set`, which no row has.
TEST(ModuleParse, WindowQueriesThatWouldChangeAWindowAreRefusedWithTheirLabel) {
  const struct {
    std::string_view type;
    std::string_view label;
  } rows[] = {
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
      // Names of no row, in any case or spelling, fall back to "window".
      {"setMaximizable", "window"},
      {"SetTitle", "window"},
      {"settitle", "window"},
      {"", "window"},
      {"set`Title", "window"},
      // A name is read up to its first backquote.
      {"setTitle`x", "window > setTitle"},
  };
  for (const auto& row : rows) {
    // Builds message, data, cmd and type as nested objects. The string payload is the wrong kind
    // of argument for many of these types, yet the refusal is expected regardless, so it must not
    // be read.
    Json payload = {{"message", {{"cmd", "manage"}, {"data", {{"cmd", {{"type", row.type}, {"payload", "x"}}}}}}}};
    auto parsed = parse_module_request("Window", payload);
    // Has to be an ASSERT: the next line reads error(), which may only be read when parsing
    // failed.
    ASSERT_FALSE(parsed) << row.type;
    EXPECT_EQ(parsed.error().message, refusal(row.label)) << row.type;
  }
}

// Other modules answer an unknown command with a list of their commands; Window answers with the
// plain "window" refusal. A name that reads as `Window` up to its first backquote is again taken
// for an unknown module, whether it stands in the command or in the query type. The label rows
// show the order at work: a bad label is reported when the query type is a readable one, but a
// refused type written before it wins.
TEST(ModuleParse, OtherWindowCommandsAndMalformedManageRequests) {
  check_all({
      {"Window", R"({"message": {"cmd": "destroy", "data": {}}})", refusal("window")},
      {"Window", R"({"message": {"cmd": "Manage", "data": {}}})", refusal("window")},
      {"Window", R"({"message": {"cmd": "Window"}})", not_enabled("Window")},
      {"Window", R"({"message": {"cmd": "Window`x"}})", not_enabled("Window")},
      {"Window", R"({"message": {"cmd": "manage", "data": {"cmd": {"type": "Window"}}}})", not_enabled("Window")},
      {"Window", R"({"message": {"cmd": "manage"}})", "missing field `data`"},
      {"Window", R"({"message": {"cmd": "manage", "data": 3}})", "invalid type: integer `3`, expected a map"},
      {"Window", R"({"message": {"cmd": "manage", "data": {}}})", "missing field `cmd`"},
      {"Window", R"({"message": {"cmd": "manage", "data": {"cmd": "title"}}})",
       "invalid type: string \"title\", expected a map"},
      {"Window", R"({"message": {"cmd": "manage", "data": {"cmd": {}}}})", "missing field `type`"},
      {"Window", R"({"message": {"cmd": "manage", "data": {"cmd": {"type": 7}}}})",
       "invalid type: integer `7`, expected a string"},
      {"Window", R"({"message": {"cmd": "manage", "data": {"label": 5, "cmd": {"type": "title"}}}})",
       "invalid type: integer `5`, expected a string"},
      // Members are read in the order the page wrote them.
      {"Window", R"({"message": {"cmd": "manage", "data": {"cmd": {"type": "close"}, "label": 5}}})",
       refusal("window > close")},
  });
}

// The checks run from the outside in: `message` must be present, then be a map, then hold `cmd`,
// which must be a string. A null message counts as present with the wrong type, not as missing.
// Numbers and booleans are quoted in the text, while null and sequences are only named.
TEST(ModuleParse, MessageAndCommandFieldFaults) {
  check_all({
      {"App", R"({})", "missing field `message`"},
      {"App", R"({"msg": {"cmd": "getAppName"}})", "missing field `message`"},
      {"App", R"({"message": 5})", "invalid type: integer `5`, expected a map"},
      {"Event", R"({"message": null})", "invalid type: null, expected a map"},
      {"Shell", R"({"message": ["open"]})", "invalid type: sequence, expected a map"},
      {"App", R"({"message": {}})", "missing field `cmd`"},
      {"Window", R"({"message": {"data": {}}})", "missing field `cmd`"},
      {"App", R"({"message": {"cmd": 1}})", "invalid type: integer `1`, expected a string"},
      {"Notification", R"({"message": {"cmd": true}})", "invalid type: boolean `true`, expected a string"},
  });
}

// An integer outside the range is an "invalid value" (-1 for the handler), while a number or text
// of another kind is an "invalid type" (1.5 or "1"). The id 4294967296 is 2^32, the first that
// does not fit in 32 bits. Two rows hold the same bad handler and bad event name in opposite order
// and expect different errors, so they pass only while Json keeps members in the order they were
// written.
TEST(ModuleParse, EventArgumentFaults) {
  check_all({
      {"Event", R"({"message": {"cmd": "listen", "handler": 1}})", "missing field `event`"},
      {"Event", R"({"message": {"cmd": "listen", "event": "a"}})", "missing field `handler`"},
      {"Event", R"({"message": {"cmd": "listen"}})", "missing field `event`"},
      {"Event", R"({"message": {"cmd": "listen", "event": 5, "handler": 1}})",
       "invalid type: integer `5`, expected a string"},
      {"Event", R"({"message": {"cmd": "listen", "event": "a", "handler": -1}})",
       "invalid value: integer `-1`, expected a non-negative integer"},
      {"Event", R"({"message": {"cmd": "listen", "event": "a", "handler": 1.5}})",
       "invalid type: floating point `1.5`, expected a non-negative integer"},
      {"Event", R"({"message": {"cmd": "listen", "event": "a", "handler": "1"}})",
       "invalid type: string \"1\", expected a non-negative integer"},
      {"Event", R"({"message": {"cmd": "listen", "event": "a", "handler": 1, "windowLabel": 2}})",
       "invalid type: integer `2`, expected a string"},
      {"Event", R"({"message": {"cmd": "unlisten", "event": "a"}})", "missing field `eventId`"},
      {"Event", R"({"message": {"cmd": "unlisten", "event": "a", "eventId": 4294967296}})",
       "invalid value: integer `4294967296`, expected an unsigned 32-bit integer"},
      {"Event", R"({"message": {"cmd": "unlisten", "event": "a", "eventId": null}})",
       "invalid type: null, expected an unsigned 32-bit integer"},
      {"Event", R"({"message": {"cmd": "emit"}})", "missing field `event`"},
      // The first fault in the page's member order wins; missing fields come
      // after every member has been read.
      {"Event", R"({"message": {"cmd": "listen", "handler": "x", "event": "a b"}})",
       "invalid type: string \"x\", expected a non-negative integer"},
      {"Event", R"({"message": {"cmd": "listen", "event": "a b", "handler": "x"}})", std::string(kEventNameRule)},
      {"Event", R"({"message": {"cmd": "listen", "event": "a b"}})", std::string(kEventNameRule)},
  });
}

// Letters and digits of any script are accepted along with `-`, `/`, `:` and `_`, and the empty
// name is valid too. A dot, a space or a combining mark is not, so an accented letter passes when
// it is one code point and fails when it is a letter plus a combining accent.
TEST(ModuleParse, EventNamesAndWindowLabelsFollowTheLabelRule) {
  const struct {
    std::string_view name;
    bool valid;
  } names[] = {
      {"", true},
      {"ping", true},
      {"pane://resize", true},
      {"a-b/c:d_e", true},
      {"\u00E9t\u00E9", true},  // Latin letters beyond ASCII
      {"\u0661\u0662", true},   // Arabic-Indic digits
      {"\u65E5\u672C", true},   // CJK ideographs
      {"a b", false},
      {"a.b", false},
      {"a\u0301", false},  // a combining accent is neither letter nor digit
      {"tab\t", false},
      {"\u00A0", false},  // no-break space
  };
  for (const auto& n : names) {
    for (const auto cmd : {"listen"sv, "unlisten"sv, "emit"sv}) {
      // One message serves all three commands: it carries both `handler` and `eventId`, and a
      // member that the command does not use is ignored. Only the event name can then decide the
      // result.
      Json message = {{"cmd", cmd}, {"event", n.name}, {"handler", 1}, {"eventId", 1}};
      // The message is written out and parsed again, so the non-ASCII names and the tab pass
      // through JSON text as they would from a page.
      const std::string error = parse_error("Event", Json{{"message", message}}.dump());
      EXPECT_EQ(error, n.valid ? "<parsed>" : std::string(kEventNameRule)) << cmd << " " << n.name;
    }
    // The same table is applied to the window label, with a valid event name so that only the
    // label can fail. The rule is the same but the text differs, which shows which member was at
    // fault.
    for (const auto cmd : {"listen"sv, "emit"sv}) {
      Json message = {{"cmd", cmd}, {"event", "e"}, {"windowLabel", n.name}, {"handler", 1}};
      const std::string error = parse_error("Event", Json{{"message", message}}.dump());
      EXPECT_EQ(error, n.valid ? "<parsed>" : std::string(kWindowLabelRule)) << cmd << " " << n.name;
    }
  }
}

TEST(ModuleParse, AnsweredCommandsCarryTheirArguments) {
  // An extra member next to the command is ignored, not reported as a fault.
  parse_ok<GetAppVersion>("App", R"({"message": {"cmd": "getAppVersion", "extra": [1]}})");
  parse_ok<GetAppName>("App", R"({"message": {"cmd": "getAppName"}})");
  parse_ok<GetPaneVersion>("App", R"({"message": {"cmd": "getPaneVersion"}})");
  parse_ok<RequestNotificationPermission>("Notification", R"({"message": {"cmd": "requestNotificationPermission"}})");
  parse_ok<IsNotificationPermissionGranted>("Notification",
                                            R"({"message": {"cmd": "isNotificationPermissionGranted"}})");

  // The handler is 2^64 - 1, the largest unsigned 64-bit value. It would not survive a detour
  // through a signed integer or a double.
  const auto listen = parse_ok<Listen>(
      "Event", R"({"message": {"cmd": "listen", "event": "e", "handler": 18446744073709551615, "unused": {}}})");
  EXPECT_EQ(listen.event, "e");
  EXPECT_EQ(listen.window_label, std::nullopt);
  EXPECT_EQ(listen.handler, 18446744073709551615u);
  // A null label reads the same as an absent one, whereas an empty string, checked next, is kept
  // as a label of its own.
  EXPECT_EQ(
      parse_ok<Listen>("Event", R"({"message": {"cmd": "listen", "event": "e", "windowLabel": null, "handler": 0}})")
          .window_label,
      std::nullopt);
  EXPECT_EQ(
      parse_ok<Listen>("Event", R"({"message": {"cmd": "listen", "event": "e", "windowLabel": "", "handler": 0}})")
          .window_label,
      "");

  // 4294967295 is the largest id accepted, one below the value refused in the argument faults
  // above. The empty event name is allowed here as well.
  const auto unlisten =
      parse_ok<Unlisten>("Event", R"({"message": {"cmd": "unlisten", "event": "", "eventId": 4294967295}})");
  EXPECT_EQ(unlisten.event, "");
  EXPECT_EQ(unlisten.event_id, 4294967295u);

  // Without a payload the command carries null, not an error, and that null is what the pages
  // receive as the event's payload.
  const auto bare = parse_ok<Emit>("Event", R"({"message": {"cmd": "emit", "event": "e"}})");
  EXPECT_TRUE(bare.payload.is_null());
  EXPECT_EQ(bare.window_label, std::nullopt);
  const auto full = parse_ok<Emit>(
      "Event", R"({"message": {"cmd": "emit", "event": "e", "windowLabel": "other", "payload": {"k": [1, "x"]}}})");
  EXPECT_EQ(full.window_label, "other");
  EXPECT_EQ(full.payload, Json::parse(R"({"k": [1, "x"]})"));

  const auto open =
      parse_ok<ShellOpen>("Shell", R"({"message": {"cmd": "open", "path": "https://x.y", "with": "Firefox"}})");
  EXPECT_EQ(open.path, "https://x.y");
  EXPECT_EQ(open.with, "Firefox");  // mapped when it runs, so its error can quote it
  EXPECT_EQ(parse_ok<ShellOpen>("Shell", R"({"message": {"cmd": "open", "path": "p", "with": null}})").with,
            std::nullopt);
  // The path is required and must be text. `with` may be null or absent, but another kind of value
  // is a fault.
  check_all({
      {"Shell", R"({"message": {"cmd": "open"}})", "missing field `path`"},
      {"Shell", R"({"message": {"cmd": "open", "path": 5}})", "invalid type: integer `5`, expected a string"},
      {"Shell", R"({"message": {"cmd": "open", "path": "p", "with": ["a"]}})",
       "invalid type: sequence, expected a string"},
  });
}

// Each name is parsed to a WindowQuery and turned back into text, so a query mapped to the wrong
// value or missing from either direction fails here.
TEST(ModuleParse, ManageAnswersTheTwentyReadOnlyQueries) {
  const std::string_view queries[] = {"scaleFactor",    "innerPosition",  "outerPosition",     "innerSize",
                                      "outerSize",      "isFullscreen",   "isMinimized",       "isMaximized",
                                      "isFocused",      "isDecorated",    "isResizable",       "isMaximizable",
                                      "isMinimizable",  "isClosable",     "isVisible",         "title",
                                      "currentMonitor", "primaryMonitor", "availableMonitors", "theme"};
  for (const auto q : queries) {
    Json payload = {{"message", {{"cmd", "manage"}, {"data", {{"cmd", {{"type", q}}}}}}}};
    auto parsed = parse_module_request("Window", payload);
    // Streaming error() is fine without a check: the operands after `<<` are evaluated only when
    // the assertion fails, and then there is an error to read.
    ASSERT_TRUE(parsed) << q << ": " << parsed.error().message;
    ASSERT_TRUE(std::holds_alternative<ManageWindow>(*parsed));
    EXPECT_EQ(window_query_name(std::get<ManageWindow>(*parsed).query), q);
    // An absent label stays empty at this stage; the requesting window is chosen only when the
    // command runs.
    EXPECT_EQ(std::get<ManageWindow>(*parsed).label, std::nullopt);
  }
  // The label of `manage` follows no character rule; `payload` is not read.
  const auto labelled = parse_ok<ManageWindow>(
      "Window", R"({"message": {"cmd": "manage", "data": {"label": "a b", "cmd": {"type": "theme", "payload": 1}}}})");
  EXPECT_EQ(labelled.label, "a b");
  EXPECT_EQ(labelled.query, WindowQuery::Theme);
}

}  // namespace
}  // namespace pane::bridge
