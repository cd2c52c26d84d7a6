// Handling of posted messages, with a fake page in place of a web view.
#include <gtest/gtest.h>

#include "program/commands.hpp"
#include "bridge/handle.hpp"
#include "runtime/main_queue.hpp"

namespace pane::bridge {
namespace {

// Stands in for a web view: scripts are kept instead of run, and `query` answers null. Tests write
// to `url` to make the page look local or remote before they post.
class FakePage : public Page {
 public:
  void evaluate(std::string script) override { scripts.push_back(std::move(script)); }
  std::string uri() const override { return url; }
  Json query(WindowQuery) override { return nullptr; }
  std::string url = "pane://localhost/";
  std::vector<std::string> scripts;
};

// Twenty characters, the same length as the wrong key used below, so a mismatch there cannot come
// from the length alone. The column in the duplicate-field test also counts these characters.
constexpr const char* kKey = "0123456789ABCDEFGHIJ";

class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `post` reads the page's scripts straight after `handle_message`, without draining the main
    // queue, so this thread has to count as the main one before any message is handled.
    runtime::mark_main_thread();
    window->attach(&page);
    bridge.invoke_key = kKey;
    // An empty list grants nothing to remote domains. A test that needs a grant replaces the whole
    // object.
    bridge.remote_access = std::make_shared<RemoteAccess>(std::vector<RemoteDomainAccessScope>{});
    bridge.command_handler = &program::handle_command;
    // Notes which module was asked for and gives a fixed answer, so a test can tell this route
    // from a command's reply. Answering uses up the resolver, hence the move.
    bridge.modules = [this](std::string module, RequestContext, Resolver resolver) {
      modules_seen.push_back(module);
      std::move(resolver).respond("module");
    };
    bridge.page_load_hooks.push_back(
        [this](const std::shared_ptr<WindowHandle>&, const std::string& url) { loads.push_back(url); });
  }

  // Posts `body` (the inside of a JSON object) with the key and callbacks 1/2.
  std::string post(const std::string& body, bool with_key = true) {
    std::string text = R"({"callback":1,"error":2)";
    // Left out when the body brings its own `__invokeKey`; otherwise the message would hold that
    // field twice.
    if (with_key) text += std::string(R"(,"__invokeKey":")") + kKey + "\"";
    if (!body.empty()) text += "," + body;
    text += "}";
    // Old scripts are cleared first, so that what is returned belongs to this message. An empty
    // result means that the page was sent nothing.
    page.scripts.clear();
    bridge.handle_message(window, text);
    return page.scripts.empty() ? std::string() : page.scripts.back();
  }

  // Declared before `window` and `bridge`, and so destroyed after them: the window is given only a
  // plain pointer to this page.
  FakePage page;
  std::shared_ptr<WindowHandle> window = std::make_shared<WindowHandle>(1, "main");
  Bridge bridge;
  std::vector<std::string> modules_seen;
  std::vector<std::string> loads;
};

// The reply script calls callback 1 (success) or 2 (failure) with a value.
std::string success(const std::string& value) { return "window[\"_1\"](" + value + ")"; }
// `value` is JSON text, so a string brings its own quotes: "\"x\"" gives window["_2"]("x"). Tests
// search for this fragment inside the reply instead of comparing the whole script.
std::string failure(const std::string& value) { return "window[\"_2\"](" + value + ")"; }

TEST_F(HandleTest, GreetOutcomes) {
  // The rows fix several rules: an empty name is accepted, the last of two `name` fields wins,
  // unknown fields are ignored, and the case of a field name counts. Numbers keep their kind, so
  // 2.0 is reported as floating point and not as integer 2. A command name is not trimmed: "greet
  // " is looked up with its blank, which leaves two blanks in the refusal.
  const std::vector<std::pair<std::string, std::string>> rows{
      {R"("cmd":"greet","name":"Ada")", success(R"("Hello, Ada! You've been greeted from C++!")")},
      {R"("cmd":"greet","name":"")", success(R"("Hello, ! You've been greeted from C++!")")},
      {R"("cmd":"greet","name":"a\"b\\c\nd")", success(R"("Hello, a\"b\\c\nd! You've been greeted from C++!")")},
      {R"("cmd":"greet","name":"a","name":"b","extra":1)", success(R"("Hello, b! You've been greeted from C++!")")},
      {R"("cmd":"greet")",
       failure(R"("invalid args `name` for command `greet`: command greet missing required key name")")},
      {R"("cmd":"greet","Name":"x")",
       failure(R"("invalid args `name` for command `greet`: command greet missing required key name")")},
      {R"("cmd":"greet","name":5)",
       failure(R"("invalid args `name` for command `greet`: invalid type: integer `5`, expected a borrowed string")")},
      {R"("cmd":"greet","name":-5)",
       failure(R"("invalid args `name` for command `greet`: invalid type: integer `-5`, expected a borrowed string")")},
      {R"("cmd":"greet","name":1.5)",
       failure(
           R"("invalid args `name` for command `greet`: invalid type: floating point `1.5`, expected a borrowed string")")},
      {R"("cmd":"greet","name":2.0)",
       failure(
           R"("invalid args `name` for command `greet`: invalid type: floating point `2.0`, expected a borrowed string")")},
      {R"("cmd":"greet","name":null)",
       failure(R"("invalid args `name` for command `greet`: invalid type: null, expected a borrowed string")")},
      {R"("cmd":"greet","name":true)",
       failure(
           R"("invalid args `name` for command `greet`: invalid type: boolean `true`, expected a borrowed string")")},
      {R"("cmd":"greet","name":["a"])",
       failure(R"("invalid args `name` for command `greet`: invalid type: sequence, expected a borrowed string")")},
      {R"("cmd":"greet","name":{})",
       failure(R"("invalid args `name` for command `greet`: invalid type: map, expected a borrowed string")")},
      {R"("cmd":"Greet")", failure(R"("command Greet not found")")},
      {R"("cmd":"greet ")", failure(R"("command greet  not found")")},
      {R"("cmd":"")", failure(R"("command  not found")")},
  };
  for (const auto& [body, expected] : rows) {
    const std::string script = post(body);
    EXPECT_NE(script.find(expected), std::string::npos) << body << "\n" << script;
  }
}

TEST_F(HandleTest, MalformedMessagesGetAConsoleError) {
  // Unlike a repeated `name`, a repeated `callback` is an error, and it goes to the console
  // instead of to a callback. Column 85 is the closing quote of the second "callback": the part up
  // to the key's closing quote takes 60 characters, the comma and the `cmd` field with its comma
  // 15, and the quoted field name 10.
  EXPECT_EQ(post(R"("cmd":"greet","callback":3)"),
            R"(console.error("JSON error: duplicate field `callback` at line 1 column 85"))");
  page.scripts.clear();
  // Sent directly, because `post` would wrap the text in an object. The bracket at column 1 opens
  // an array, and the "o" at column 2 cannot start a value.
  bridge.handle_message(window, "[object Object]");
  ASSERT_EQ(page.scripts.size(), 1u);
  EXPECT_EQ(page.scripts[0], R"(console.error("JSON error: expected value at line 1 column 2"))");
}

TEST_F(HandleTest, UnkeyedOrWronglyKeyedMessagesAreDroppedWithoutShowingKeys) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(post(R"("cmd":"greet","name":"x")", false), "");
  std::string err = testing::internal::GetCapturedStderr();
  // One line break means that one dropped message writes exactly one line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_NE(err.find("no invoke key"), std::string::npos) << err;

  testing::internal::CaptureStderr();
  // `post` adds no key here, so the one in the body is the only one. The second message has the
  // field, but with null in it; it is dropped as well.
  EXPECT_EQ(post(R"("cmd":"greet","__invokeKey":"WRONGKEYWRONGKEYWRON")", false), "");
  EXPECT_EQ(post(R"("cmd":"greet","__invokeKey":null)", false), "");
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
  EXPECT_NE(err.find("did not match"), std::string::npos) << err;
  // Neither the expected key nor the start of the received one may reach the log.
  EXPECT_EQ(err.find(kKey), std::string::npos);
  EXPECT_EQ(err.find("WRONGKEY"), std::string::npos);
}

TEST_F(HandleTest, RoutesModulesPluginsAndCommands) {
  // A string in `__paneModule` sends the message to the module handler, whatever `cmd` says.
  EXPECT_NE(post(R"("cmd":"pane","__paneModule":"App","message":{})").find(success(R"("module")")), std::string::npos);
  EXPECT_EQ(modules_seen, std::vector<std::string>{"App"});
  // A null module field is an ordinary command.
  EXPECT_NE(post(R"("cmd":"pane","__paneModule":null)").find(failure(R"("command pane not found")")),
            std::string::npos);
  // The plugin's name ends at the first "|"; the rest is not part of the name in the refusal.
  EXPECT_NE(post(R"("cmd":"plugin:fs|read")").find(failure(R"("plugin fs not found")")), std::string::npos);
  EXPECT_NE(post(R"("cmd":"plugin:")").find(failure(R"("plugin  not found")")), std::string::npos);
  // A later "plugin:" is taken out of the name too: "a:plugin:b|c|d" is looked up as "a:b".
  EXPECT_NE(post(R"("cmd":"plugin:a:plugin:b|c|d")").find(failure(R"("plugin a:b not found")")), std::string::npos);
}

TEST_F(HandleTest, PageLoadNotificationNeedsAStringUrlAndGetsNoReply) {
  EXPECT_EQ(post(R"("cmd":"__initialized","url":"pane://localhost/")"), "");
  EXPECT_EQ(post(R"("cmd":"__initialized","url":5)"), "");
  EXPECT_EQ(post(R"("cmd":"__initialized")"), "");
  // Comparing the whole list shows that the number and the missing url never reached the hook,
  // although all three messages were equally silent.
  EXPECT_EQ(loads, std::vector<std::string>{"pane://localhost/"});
}

TEST_F(HandleTest, RemotePagesAreRefusedButMayReportLoads) {
  // The fixture's access list is empty, so this address has no entry and each kind of request
  // below meets the same refusal.
  page.url = "https://app.zudedidovavaz.com/home";
  const std::string refusal = failure(
      R"("Scope not defined for window `main` and URL `https://app.zudedidovavaz.com/home`. See docs/bridge-access.md")");
  EXPECT_NE(post(R"("cmd":"greet","name":"x")").find(refusal), std::string::npos);
  EXPECT_NE(post(R"("cmd":"pane","__paneModule":"App","message":{})").find(refusal), std::string::npos);
  EXPECT_NE(post(R"("cmd":"plugin:x")").find(refusal), std::string::npos);
  // The refusal comes before the module handler is called, not after it has acted.
  EXPECT_TRUE(modules_seen.empty());
  EXPECT_EQ(post(R"("cmd":"__initialized","url":"https://app.zudedidovavaz.com/home")"), "");
  EXPECT_EQ(loads.size(), 1u);
}

TEST_F(HandleTest, GrantedRemotePagesAreLimitedByTheirEntry) {
  // The entry matches the page's host and the fixture's window label, "main". With both matched,
  // ordinary commands pass, while modules and plugins depend on the two fields that follow.
  RemoteDomainAccessScope s;
  s.domain = "app.example.com";
  s.windows = {"main"};
  s.plugins = {"allowed"};
  s.module_access = false;
  bridge.remote_access = std::make_shared<RemoteAccess>(std::vector{s});
  page.url = "https://app.example.com/";
  EXPECT_NE(post(R"("cmd":"greet","name":"x")").find(success(R"("Hello, x! You've been greeted from C++!")")),
            std::string::npos);
  EXPECT_NE(post(R"("cmd":"pane","__paneModule":"App")").find(failure(R"("Not allowed by the scope")")),
            std::string::npos);
  EXPECT_NE(post(R"("cmd":"plugin:other")").find(failure(R"("Not allowed by the scope")")), std::string::npos);
  // "not found" is the proof of permission here: a listed plugin gets past the scope check and
  // fails only in the lookup, as the fixture registers no plugin.
  EXPECT_NE(post(R"("cmd":"plugin:allowed|x")").find(failure(R"("plugin allowed not found")")), std::string::npos);
}

TEST_F(HandleTest, RepliesToAClosedWindowAreDropped) {
  // Made while the page is still attached, as for a command that answers late. The window object
  // itself stays alive, so it is the detached page that makes the reply vanish.
  Resolver resolver(window, 1, 2);
  window->detach();
  std::move(resolver).respond("late");
  EXPECT_TRUE(page.scripts.empty());
}

// The buttons of the window's own pages where the window does not act (no
// page of its own is shown): each is refused in its own words.
TEST_F(HandleTest, RecoveryButtonsAreRefusedInTheirOwnWords) {
  const std::vector<std::pair<std::string, std::string>> rows{
      {"offlineRetry", "nothing to retry"},
      {"offlineQuit", "not the failed-load page"},
      {"crashReload", "nothing to reload"},
      {"crashQuit", "not the crash page"},
  };
  for (const auto& [cmd, refusal] : rows) {
    // Builds `"cmd":"offlineRetry"` and the like. These names take the ordinary route with the
    // key, and each refusal arrives through the failure callback.
    const std::string script = post(R"("cmd":")" + cmd + "\"");
    EXPECT_NE(script.find(failure("\"" + refusal + "\"")), std::string::npos) << cmd << ": " << script;
  }
}

}  // namespace
}  // namespace pane::bridge
