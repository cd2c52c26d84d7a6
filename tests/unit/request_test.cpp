// Reading request messages: reserved keys, payload, and the fault texts a
// page sees on its console.
#include <gtest/gtest.h>

#include "bridge/request.hpp"

#include <functional>
#include <set>

#include "common/colliding_names.hpp"
#include "support/json_reader.hpp"

namespace pane::bridge {
namespace {

TEST(Request, ReadsReservedKeysInAnyOrderAndKeepsThePayload) {
  auto r = parse_request(
      R"({"name":"a","error":7,"__invokeKey":"k","cmd":"greet","callback":18446744073709551615,"__paneModule":null,"name":"b","x":{"y":[1,2.5,"\u00e9\ud83d\ude00"]}})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->cmd, "greet");
  EXPECT_EQ(r->callback, 18446744073709551615ULL);
  EXPECT_EQ(r->error, 7u);
  EXPECT_EQ(r->invoke_key, "k");
  EXPECT_FALSE(r->module.has_value());
  // Last value wins for a repeated payload key; reserved keys are not payload.
  EXPECT_EQ(to_json(r->payload), R"({"name":"b","x":{"y":[1,2.5,"é😀"]}})");
}

// Names that share one hash value are members like any others: each keeps
// its place, and a repeat (also among them) takes the last value.
TEST(Request, NamesThatShareOneHashValueAreReadAsDistinctMembers) {
  const std::vector<std::string> names = test::colliding_names(2000);
  const std::hash<std::string_view> hash;
  std::set<std::string> distinct(names.begin(), names.end());
  ASSERT_EQ(distinct.size(), names.size());
  for (const auto& name : names) ASSERT_EQ(hash(name), hash(names[0])) << "the fixture's names do not collide";

  std::string text = R"({"cmd":"c","callback":1,"error":2)";
  Json expected = Json::object();
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += "," + json_string(names[i]) + ":" + std::to_string(i);
    expected[names[i]] = i;
  }
  // Every tenth name again, with a new value, in its first place.
  for (std::size_t i = 0; i < names.size(); i += 10) {
    text += "," + json_string(names[i]) + ":\"again\"";
    expected[names[i]] = "again";
  }
  text += "}";
  auto r = parse_request(text);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(to_json(r->payload), to_json(expected));
}

TEST(Request, LoneSurrogatesBecomeReplacementCharacters) {
  auto r = parse_request(R"({"cmd":"c","callback":1,"error":2,"s":"a\ud800b\udc00"})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->payload["s"],
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

struct Fault {
  std::string text;
  std::string description;
};

TEST(Request, FaultsAreDescribedWithTheirPosition) {
  const std::vector<Fault> faults{
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[object Object]", "expected value at line 1 column 2"},
      {"[1]", "invalid type: sequence, expected a request object at line 1 column 3"},
      {"\"x\"", "invalid type: string \"x\", expected a request object at line 1 column 3"},
      {R"({"callback":1,"error":2})", "missing field `cmd` at line 1 column 24"},
      {R"({"cmd":"a","error":2})", "missing field `callback` at line 1 column 21"},
      {"{\"cmd\":\"a\",\n\"callback\":1}", "missing field `error` at line 2 column 13"},
      {R"({"cmd":"a","cmd":"b","callback":1,"error":2})", "duplicate field `cmd` at line 1 column 16"},
      {R"({"cmd":"a","callback":1,"callback":1,"error":2})", "duplicate field `callback` at line 1 column 34"},
      {R"({"cmd":"a","callback":-1,"error":2})", "invalid value: integer `-1`, expected u64 at line 1 column 24"},
      {R"({"cmd":"a","callback":1.5,"error":2})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 25"},
      {R"({"cmd":"a","callback":"1","error":2})", "invalid type: string \"1\", expected u64 at line 1 column 25"},
      {R"({"cmd":"a","callback":18446744073709551616,"error":2})",
       "invalid type: floating point `18446744073709551616`, expected u64 at line 1 column 42"},
      {R"({"cmd":5,"callback":1,"error":2})", "invalid type: integer `5`, expected a string at line 1 column 8"},
      {R"({"cmd":"a","__invokeKey":1,"callback":1,"error":2})",
       "invalid type: integer `1`, expected a string or null at line 1 column 26"},
      {R"({"cmd":"a","callback":1,"error":2} x)", "trailing characters at line 1 column 36"},
      {R"({"cmd":"a","callback":1,"error":2,})", "trailing comma at line 1 column 34"},
      {R"({"cmd":"a\x"})", "invalid escape at line 1 column 11"},
      {"{\"cmd\":\"a\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 10"},
      {R"({"cmd":"a","n":1e400})", "number out of range at line 1 column 20"},
      {R"({"cmd":"a","n":1e-400})", "missing field `callback` at line 1 column 22"},
      {R"({"cmd":"a","n":01})", "invalid number at line 1 column 16"},
      {"{\"cmd\":\"\xC3(\"}", "invalid UTF-8 at line 1 column 8"},
  };
  for (const auto& f : faults) {
    // A read that only checks the payload finds the same faults.
    for (const PayloadMode mode : {PayloadMode::Build, PayloadMode::Check}) {
      auto r = parse_request(f.text, mode);
      ASSERT_FALSE(r.ok()) << f.text;
      EXPECT_EQ(r.error().message, f.description) << f.text;
    }
  }
}

// The payload is the same whether it is built at once or checked first and
// built afterwards. Objects of every size, so that both the scanned and the
// sorted search for repeats run, with repeated keys that keep their first place
// and take their last value.
TEST(Request, PayloadIsTheSameBuiltAtOnceOrAfterACheck) {
  for (const int n : {0, 1, 7, 8, 9, 40, 5000}) {
    std::string members;
    Json expected = Json::object();
    for (int i = 0; i < n; ++i) {
      members += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
      expected["k" + std::to_string(i)] = i;  // the library's own (linear) lookup as the model
    }
    for (int i = 0; i < n; i += 3) {
      members += "\"k" + std::to_string(i) + "\":\"again\",";
      expected["k" + std::to_string(i)] = "again";
    }
    const std::string nested = members.empty() ? "" : members.substr(0, members.size() - 1);
    const Json inner = expected;
    expected["nested"] = inner;
    const std::string text = R"({"cmd":"c","callback":1,)" + members + R"("error":2,"nested":{)" + nested + "}}";

    auto built = parse_request(text);
    ASSERT_TRUE(built.ok()) << built.error().message;
    EXPECT_EQ(to_json(built->payload), to_json(expected)) << n;

    auto checked = parse_request(text, PayloadMode::Check);
    ASSERT_TRUE(checked.ok()) << checked.error().message;
    EXPECT_EQ(checked->payload, Json::object()) << "a check builds nothing";
    ASSERT_TRUE(read_payload(text, *checked).ok());
    EXPECT_EQ(to_json(checked->payload), to_json(expected)) << n;
  }
}

// A fault that quotes a page's string quotes at most its first kilobyte: a
// message of megabytes makes a console line of a few kilobytes.
TEST(Request, FaultsQuoteALongStringByItsStart) {
  std::string seps;
  for (int i = 0; i < 600000; ++i) seps += "\xE2\x80\xA8";
  const std::string text = R"({"cmd":"a","callback":")" + seps + "\"}";
  std::string start;
  for (int i = 0; i < 341; ++i) start += "\\u2028";  // 1023 bytes: the last whole character
  const std::string expected = "invalid type: string \"" + start + "\u2026\" (cut), expected u64 at line 1 column " +
                               std::to_string(text.size() - 1);
  for (const PayloadMode mode : {PayloadMode::Build, PayloadMode::Check}) {
    auto r = parse_request(text, mode);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, expected);
  }
  // Up to a kilobyte the string is quoted whole.
  auto whole = parse_request(R"({"cmd":"a","callback":")" + std::string(1024, 'x') + "\"}");
  ASSERT_FALSE(whole.ok());
  EXPECT_EQ(whole.error().message,
            "invalid type: string \"" + std::string(1024, 'x') + "\", expected u64 at line 1 column 1048");
}

TEST(Request, NestingIsBounded) {
  const std::string ok = std::string(kMaxJsonDepth - 1, '[') + std::string(kMaxJsonDepth - 1, ']');
  EXPECT_TRUE(parse_request(R"({"cmd":"a","callback":1,"error":2,"p":)" + ok + "}").ok());
  const std::string deep(100000, '[');
  auto r = parse_request(R"({"cmd":"a","callback":1,"error":2,"p":)" + deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message.rfind("recursion limit exceeded", 0), 0u) << r.error().message;
}

TEST(Request, LargeStringsPassWhole) {
  const std::string big(20 * 1024 * 1024, 'x');
  auto r = parse_request(R"({"cmd":"greet","callback":1,"error":2,"name":")" + big + "\"}");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->payload["name"].get_ref<const std::string&>().size(), big.size());
}

}  // namespace
}  // namespace pane::bridge
