// Reply, event and console-error scripts: every value through the JSON writer.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "bridge/reply.hpp"
#include "bridge/scripts.hpp"

namespace pane::bridge {
namespace {

// The limit is on the size of the JSON text, not of the string inside: 10240 bytes still go out as
// an object literal, and 10241 become a JSON.parse call.
TEST(Reply, ObjectsOverTheThresholdTravelAsJsonParse) {
  // {"k":"…"} is 8 bytes plus the string.
  const auto object_of = [](std::size_t total) { return Json{{"k", std::string(total - 8, 'a')}}; };
  EXPECT_EQ(to_json(object_of(10240)).size(), 10240u);
  EXPECT_EQ(reply_value_form(object_of(10240)).front(), '{');
  const std::string big = reply_value_form(object_of(10241));
  EXPECT_EQ(big.rfind("JSON.parse('{", 0), 0u);
  EXPECT_EQ(big.substr(big.size() - 3), "}')");

  // Quotes and backslashes are escaped for the single-quoted literal.
  Json tricky = Json::array({std::string(10300, 'x'), "it's \\ \"q\""});
  // The text is escaped twice, first as JSON and then for the JavaScript literal. One backslash
  // becomes two and then four, a double quote becomes `\"` and then `\\"`, and the apostrophe
  // gains its backslash only in the second pass.
  const std::string form = reply_value_form(tricky);
  EXPECT_NE(form.find(R"(it\'s \\\\ \\"q\\")"), std::string::npos) << form.substr(form.size() - 40);

  // Strings are always literals, whatever their length.
  EXPECT_EQ(reply_value_form(std::string(20000, 'b')).front(), '"');
  EXPECT_EQ(reply_value_form(nullptr), "null");
}

TEST(Reply, ScriptCallsTheCallbackOrWarns) {
  EXPECT_EQ(reply_script(42, "hi"),
            "\nif (window[\"_42\"]) window[\"_42\"](\"hi\");\nelse console.warn(\"[PANE] "
            "Couldn't find callback id 42 in window. This happens when the app is reloaded while C++ is running an "
            "asynchronous operation.\");");
}

TEST(Reply, AwkwardTextIsEscaped) {
  // `\xC3` opens a two-byte UTF-8 sequence, but `(` cannot continue it. Only the stray byte is
  // replaced, and the `(` after it must survive.
  const std::string awkward = "q\" b\\ nl\n ls\u2028 ps\u2029 </script> bad\xC3(";
  const std::string v = reply_value_form(awkward);
  EXPECT_EQ(v.find('\n'), std::string::npos);
  // JSON allows U+2028 and U+2029 raw in a string, but older JavaScript engines take them as line
  // ends, which would break the literal.
  EXPECT_NE(v.find("\\u2028"), std::string::npos);
  EXPECT_NE(v.find("\\u2029"), std::string::npos);
  EXPECT_NE(v.find("q\\\" b\\\\ nl\\n"), std::string::npos);
  EXPECT_NE(v.find("bad\xEF\xBF\xBD("), std::string::npos);  // invalid UTF-8 replaced
}

TEST(Reply, JsonErrorScript) {
  EXPECT_EQ(json_error_script("expected value at line 1 column 2"),
            R"(console.error("JSON error: expected value at line 1 column 2"))");
}

TEST(Reply, EventScript) {
  EXPECT_EQ(
      event_script("fn-uuid", "pane://resize", std::string("main"), Json{{"width", 1}}),
      R"((function () { const fn = window["fn-uuid"]; fn && fn({event: "pane://resize", windowLabel: "main", payload: {"width":1}}) })())");
  // A missing window label and a null payload are both written as `null`, and the event name is
  // escaped like any other string.
  EXPECT_EQ(
      event_script("f", "a'b\"", std::nullopt, nullptr),
      R"((function () { const fn = window["f"]; fn && fn({event: "a'b\"", windowLabel: null, payload: null}) })())");
}

TEST(Scripts, PerProcessNamesAreDistinctUuids) {
  const std::string& fn = event_delivery_fn_name();
  const std::string& table = listener_table_name();
  // A UUID is 32 hex digits and 4 hyphens. Index 14 comes after 8 digits, a hyphen, 4 digits and a
  // hyphen, and holds the version, 4 for a random one.
  EXPECT_EQ(fn.size(), 36u);
  EXPECT_EQ(fn[14], '4');
  EXPECT_NE(fn, table);
  // The same address shows that the name is made once and then kept, so scripts built at different
  // times agree on it.
  EXPECT_EQ(&fn, &event_delivery_fn_name());
}

TEST(Scripts, TemplatesTakeJsonLiterals) {
  // Z has no value in the list, so its token stays in the text as it was.
  EXPECT_EQ(fill_template("a(__PANE_TPL_X__, __PANE_TPL_Y__) __PANE_TPL_Z__", {{"X", "\"x\""}, {"Y", "[1]"}}),
            "a(\"x\", [1]) __PANE_TPL_Z__");
  // Values are not scanned again for tokens.
  EXPECT_EQ(fill_template("__PANE_TPL_X__", {{"X", "\"__PANE_TPL_X__\""}}), "\"__PANE_TPL_X__\"");
}

TEST(Scripts, StartupScriptsCarryTheirValuesOnce) {
  StartupScriptValues v;
  v.handler_name = "123";
  // The list is left empty, yet the third script must name "main": the current window's label is
  // added to those given.
  v.window_labels = {};
  v.current_label = "main";
  v.invoke_key = "0123456789abcdefghij";
  const auto scripts = startup_scripts(v);
  // Stops the test here on a wrong count, since the lines below index up to scripts[3].
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_NE(scripts[0].find("\"123\""), std::string::npos);
  EXPECT_NE(scripts[2].find(R"([{"label":"main"}])"), std::string::npos);
  // The key appears in the main script only, exactly once.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(scripts[i].find(v.invoke_key), std::string::npos);
  // Equal first and last positions rule out a second occurrence, but they are also equal when the
  // key is absent; the next check excludes that.
  EXPECT_EQ(scripts[3].find(v.invoke_key), scripts[3].rfind(v.invoke_key));
  EXPECT_NE(scripts[3].find(v.invoke_key), std::string::npos);
  for (const auto& s : scripts) EXPECT_EQ(s.find("__PANE_TPL_"), std::string::npos) << s.substr(0, 80);
  // The pattern object names the record's pattern.
  EXPECT_NE(scripts[3].find(R"({"pattern":"brownfield"})"), std::string::npos);
  EXPECT_EQ(scripts[3].find("Object.freeze(Object.prototype)"), std::string::npos);
  v.freeze_prototype = true;
  EXPECT_NE(startup_scripts(v)[3].find("Object.freeze(Object.prototype)"), std::string::npos);
}

TEST(Scripts, HandlerNamesDifferPerWindow) {
  // Window ids as they are handed out, and ids that differ only in a high
  // byte: two windows sharing a name would receive each other's requests.
  std::vector<std::uint64_t> ids;
  for (std::uint64_t id = 0; id < 4096; ++id) ids.push_back(id);
  // Sets one bit in each byte from the third to the eighth, 1<<16 up to 1<<56; the loop above has
  // already covered the low 12 bits.
  for (int shift = 16; shift < 64; shift += 8) ids.push_back(std::uint64_t{1} << shift);
  ids.push_back(~std::uint64_t{0});
  std::set<std::string> names;
  for (const std::uint64_t id : ids) {
    const std::string name = handler_name(id);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos) << name;
    names.insert(name);
  }
  // The set drops duplicates, so one shared name among the 4103 ids would make it smaller than the
  // list.
  EXPECT_EQ(names.size(), ids.size());
}

}  // namespace
}  // namespace pane::bridge
