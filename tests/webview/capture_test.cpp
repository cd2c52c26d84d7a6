// The camera, the microphone and the screen in a real web view with the
// engine's stand-in devices: the question, what the page gets for each
// answer, the answers kept per site across a restart, the program's own
// pages, a broken permissions file, a request whose document went away, the
// sign while a page captures and its Stop, and the requests that are always
// refused.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.hpp"
#include "window/data_dir.hpp"

namespace pane::test {
namespace {

// getUserMedia and getDisplayMedia as a page calls them: each call's answer
// is the kinds and names of the tracks it got, or the error's name.
constexpr const char* kCapturePage =
    "<!DOCTYPE html><html><head><title>call</title></head><body><p>call</p><script>"
    "window.__streams = [];"
    "window.ask = (how, c) => navigator.mediaDevices[how](c).then("
    "  s => { window.__streams.push(s);"
    "         return s.getTracks().map(t => t.kind + ':' + t.label).sort().join(); },"
    "  e => 'error:' + e.name);"
    "</script></body></html>";

// The page's ask() sorts its "kind:label" strings before joining them, so audio stands before
// video here whatever order the tracks came in. Answers are compared whole.
constexpr const char* kBoth = "audio:Mock audio device 1,video:Mock video device 1";
constexpr const char* kVideo = "video:Mock video device 1";
constexpr const char* kAudio = "audio:Mock audio device 1";
// ask() turns a rejected promise into a plain string, so a refusal reaches answer() as a value and
// not as a script error.
constexpr const char* kRefused = "error:NotAllowedError";

enum class Act { Allow, Deny, Escape, Close };

class CaptureTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    // Set before a window opens; the test that wants real devices turns it off again before its
    // open_call().
    fake_capture_ = true;
    // A grant left in the file would answer a request without a question, and asked() would then
    // fail. Removing a file that isn't there is no error.
    std::filesystem::remove(permissions_file());
    LoopbackServer::instance().set_page("/call.html", kCapturePage);
  }
  void TearDown() override {
    // The base class tears down first, so a file written during that is removed as well.
    WebViewTest::TearDown();
    std::filesystem::remove(permissions_file());
  }

  static std::string permissions_file() {
    const auto& config = *Environment::get().context.config;
    return window::data_directory(config.application.bundle.identifier) + "/capture-permissions.json";
  }
  // The call page on the loopback server, by its IP address or by the name
  // localhost: two sites.
  static std::string call_page(bool by_name = false) {
    std::string url = LoopbackServer::instance().url("/call.html");
    if (by_name) url.replace(url.find("127.0.0.1"), 9, "localhost");
    return url;
  }

  window::MainWindow& open_call(bool by_name = false) {
    window::MainWindow& w = open_window("main", call_page(by_name));
    return w;
  }
  // Starts a request in the page; `index` names its answer.
  void start(window::MainWindow& w, int index, const std::string& how, const std::string& constraints) {
    // The script stores the promise in window.__1 (for index 1) and returns 0 without awaiting it.
    // Awaiting it here would block the test before it could answer the question that settles the
    // promise. A second start() with the same index in one document overwrites the first promise.
    ASSERT_EQ(
        js("window.__" + std::to_string(index) + " = window.ask('" + how + "', " + constraints + "); return 0", &w),
        "0");
  }
  // Waits for the promise that start() stored, so a request that raises a question needs its act()
  // first. A string comes back from js() in quotes, which are cut off: "error:NotAllowedError" in
  // quotes becomes kRefused. Other text is returned as it is.
  std::string answer(window::MainWindow& w, int index) {
    const std::string text = js("return await window.__" + std::to_string(index), &w);
    return text.size() >= 2 && text.front() == '"' ? text.substr(1, text.size() - 2) : text;
  }
  bool asked(window::MainWindow& w) {
    return run_until([&] { return w.capture_question().is_open(); }, 5000);
  }
  // Needs an open question, so call asked() first. Escape is sent to the window as a key press,
  // while the other answers click a button of the question itself.
  void act(window::MainWindow& w, Act how) {
    window::CaptureQuestion& q = w.capture_question();
    switch (how) {
      case Act::Allow: gtk_button_clicked(GTK_BUTTON(q.allow_button())); break;
      case Act::Deny: gtk_button_clicked(GTK_BUTTON(q.deny_button())); break;
      case Act::Escape: press_key(w.gtk_window(), GDK_KEY_Escape); break;
      case Act::Close: {
        // The strip's last button, its close.
        g_autoptr(GList) parts = gtk_container_get_children(GTK_CONTAINER(q.widget()));
        gtk_button_clicked(GTK_BUTTON(g_list_last(parts)->data));
        break;
      }
    }
  }
  // Gives an empty string when the file is missing as well as when it is empty, which the screen
  // test uses to show that nothing was written.
  static std::string file_text() {
    std::ifstream in(permissions_file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(CaptureTest, EachAnswerGivesThePageWhatItSays) {
  struct Case {
    const char* how;
    const char* constraints;
    Act act;
    const char* question;
    const char* page_gets;
  };
  const Case cases[] = {
      {"getUserMedia", "{video: true}", Act::Allow, "127.0.0.1 wants to use your camera", kVideo},
      {"getUserMedia", "{audio: true}", Act::Allow, "127.0.0.1 wants to use your microphone", kAudio},
      {"getUserMedia", "{audio: true, video: true}", Act::Allow, "127.0.0.1 wants to use your camera and microphone",
       kBoth},
      {"getUserMedia", "{audio: true, video: true}", Act::Deny, "127.0.0.1 wants to use your camera and microphone",
       kRefused},
      {"getUserMedia", "{video: true}", Act::Escape, "127.0.0.1 wants to use your camera", kRefused},
      {"getUserMedia", "{audio: true}", Act::Close, "127.0.0.1 wants to use your microphone", kRefused},
      {"getDisplayMedia", "{video: true}", Act::Deny, "127.0.0.1 wants to share your screen", kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.constraints) + " " + c.question);
    // The cases share one site: without this, the camera allowed in the first case would need no
    // question in the later ones.
    std::filesystem::remove(permissions_file());
    window::MainWindow& w = open_call();
    start(w, 1, c.how, c.constraints);
    ASSERT_TRUE(asked(w));
    EXPECT_EQ(w.capture_question().text(), c.question);
    // The keyboard is on the question, on its Deny.
    EXPECT_TRUE(gtk_widget_has_focus(w.capture_question().deny_button()));
    act(w, c.act);
    EXPECT_EQ(answer(w, 1), c.page_gets);
    EXPECT_FALSE(w.capture_question().is_open());
    // Closing the window ends the run as far as denials go. The fourth case denies camera and
    // microphone, and the fifth must still be asked for the camera.
    windows_.clear();
  }
}

TEST_F(CaptureTest, AGrantIsKeptPerSiteAcrossARestartAndADenialForTheRun) {
  {
    window::MainWindow& w = open_call();
    start(w, 1, "getUserMedia", "{audio: true, video: true}");
    ASSERT_TRUE(asked(w));
    act(w, Act::Allow);
    EXPECT_EQ(answer(w, 1), kBoth);
    // The same site again: no question.
    start(w, 2, "getUserMedia", "{video: true}");
    EXPECT_EQ(answer(w, 2), kVideo);
    windows_.clear();
  }
  const std::string origin = call_page().substr(0, call_page().find("/call.html"));
  // The whole text is compared, so a change to the indentation, the order of the devices or the
  // final newline fails here.
  EXPECT_EQ(file_text(), "{\n  \"version\": 1,\n  \"sites\": {\n    \"" + origin +
                             "\": [\n      \"camera\",\n      \"microphone\"\n    ]\n  }\n}\n");
  {
    // After a restart, the site still has them.
    window::MainWindow& w = open_call();
    start(w, 1, "getUserMedia", "{audio: true}");
    EXPECT_EQ(answer(w, 1), kAudio);
    EXPECT_FALSE(w.capture_question().is_open());
    windows_.clear();
  }
  {
    // Another site is asked for itself, and its denial holds for the run
    // only.
    window::MainWindow& w = open_call(true);
    start(w, 1, "getUserMedia", "{video: true}");
    ASSERT_TRUE(asked(w));
    EXPECT_EQ(w.capture_question().text(), "localhost wants to use your camera");
    act(w, Act::Deny);
    EXPECT_EQ(answer(w, 1), kRefused);
    start(w, 2, "getUserMedia", "{video: true}");
    EXPECT_EQ(answer(w, 2), kRefused);
    EXPECT_FALSE(w.capture_question().is_open());
    windows_.clear();
  }
  // The denial above went with its window and wasn't written to the file, so the same site is
  // asked once more.
  window::MainWindow& w = open_call(true);
  start(w, 1, "getUserMedia", "{video: true}");
  EXPECT_TRUE(asked(w));
  act(w, Act::Deny);
  EXPECT_EQ(answer(w, 1), kRefused);
}

TEST_F(CaptureTest, TheScreenIsAskedEveryTime) {
  window::MainWindow& w = open_call();
  for (int i = 1; i <= 2; ++i) {
    start(w, i, "getDisplayMedia", "{video: true}");
    ASSERT_TRUE(asked(w)) << i;
    EXPECT_EQ(w.capture_question().text(), "127.0.0.1 wants to share your screen");
    act(w, Act::Allow);
    // Only the kind of track is checked, not its name. The second round shows that allowing the
    // first didn't carry over.
    EXPECT_NE(answer(w, i).find("video:"), std::string::npos) << answer(w, i);
  }
  EXPECT_EQ(file_text(), "");
}

TEST_F(CaptureTest, WithoutTheDesktopsPortalTheScreenIsRefusedAtOnce) {
  // Real devices, and no portal on this display's bus: the engine finds no
  // screen to offer, and says so.
  fake_capture_ = false;
  // Starts before the window opens, so that what is said while it opens is caught too.
  StderrCapture err;
  window::MainWindow& w = open_call();
  start(w, 1, "getDisplayMedia", "{video: true}");
  // Finding "error:" at position 0 means the answer begins with it; the error's name is left open.
  // No act() comes before this, so the request has to settle without a user.
  EXPECT_EQ(answer(w, 1).rfind("error:", 0), 0U) << answer(w, 1);
  EXPECT_FALSE(w.capture_question().is_open());
  const std::string said = err.text();
  EXPECT_NE(said.find("portal"), std::string::npos) << said;
}

TEST_F(CaptureTest, ASecondRequestWaitsItsTurn) {
  window::MainWindow& w = open_call();
  start(w, 1, "getUserMedia", "{video: true}");
  ASSERT_TRUE(asked(w));
  start(w, 2, "getUserMedia", "{audio: true}");
  // Nothing should change here, so there is no condition to wait for. The pause gives the second
  // request time to disturb the first question if it could.
  run_for(300);
  EXPECT_EQ(w.capture_question().text(), "127.0.0.1 wants to use your camera");
  act(w, Act::Deny);
  EXPECT_EQ(answer(w, 1), kRefused);
  // The text checked next tells that this is the second question and not the first still open.
  ASSERT_TRUE(asked(w));
  EXPECT_EQ(w.capture_question().text(), "127.0.0.1 wants to use your microphone");
  act(w, Act::Allow);
  EXPECT_EQ(answer(w, 2), kAudio);
}

TEST_F(CaptureTest, ARequestWhoseDocumentWentAwayIsDropped) {
  window::MainWindow& w = open_call();
  start(w, 1, "getUserMedia", "{video: true}");
  ASSERT_TRUE(asked(w));
  // The request whose question is on show counts as waiting too.
  EXPECT_EQ(w.permission_requests().waiting(), 1U);
  // Loads the page under its other name, so the question's text below tells the new document's
  // request from the dropped one.
  load(call_page(true));
  EXPECT_FALSE(w.capture_question().is_open());
  EXPECT_EQ(w.permission_requests().waiting(), 0U);
  // The new document asks for itself.
  start(w, 3, "getUserMedia", "{video: true}");
  ASSERT_TRUE(asked(w));
  EXPECT_EQ(w.capture_question().text(), "localhost wants to use your camera");
}

TEST_F(CaptureTest, TheProgramsOwnPagesNeverCapture) {
  window::MainWindow& w = open_window();
  // The start page has no ask(), so the script calls the engine directly and stores its promise
  // under the name that answer(w, 1) reads.
  ASSERT_EQ(js("window.__1 = navigator.mediaDevices.getUserMedia({video: true})"
               ".then(() => 'got', e => 'error:' + e.name); return 0"),
            "0");
  EXPECT_EQ(answer(w, 1), kRefused);
  EXPECT_FALSE(w.capture_question().is_open());
}

TEST_F(CaptureTest, ABrokenPermissionsFileMeansAskingAgain) {
  std::filesystem::create_directories(std::filesystem::path(permissions_file()).parent_path());
  // The text breaks off inside a string, so it can't be parsed as JSON. The unnamed stream closes
  // at the end of this statement, which puts the text on disk before the window opens.
  std::ofstream(permissions_file()) << "{\"version\": 1, \"sites\": {\"http://127.0.0.1";
  StderrCapture err;
  window::MainWindow& w = open_call();
  start(w, 1, "getUserMedia", "{video: true}");
  ASSERT_TRUE(asked(w));
  act(w, Act::Allow);
  EXPECT_EQ(answer(w, 1), kVideo);
  const std::string said = err.text();
  EXPECT_NE(said.find("capture permissions: "), std::string::npos) << said;
  EXPECT_NE(said.find("every site is asked again"), std::string::npos) << said;
  // The grant made the file whole again.
  EXPECT_NE(file_text().find("\"camera\""), std::string::npos) << file_text();
}

TEST_F(CaptureTest, TheSignShowsWhileThePageCapturesAndStopEndsIt) {
  window::MainWindow& w = open_call();
  window::CaptureIndicator& sign = w.capture_indicator();
  EXPECT_FALSE(sign.is_shown());
  start(w, 1, "getUserMedia", "{audio: true, video: true}");
  ASSERT_TRUE(asked(w));
  act(w, Act::Allow);
  ASSERT_EQ(answer(w, 1), kBoth);
  ASSERT_TRUE(run_until([&] { return sign.is_shown(); }));
  EXPECT_EQ(sign.text(), "Camera and microphone in use");
  gtk_button_clicked(GTK_BUTTON(sign.stop_button()));
  EXPECT_TRUE(run_until([&] { return !sign.is_shown(); }));
  // A track counts as stopped when it has ended or is muted. every() is also true for an empty
  // list, but the kBoth answer above has shown that this stream has two tracks.
  EXPECT_TRUE(run_until([&] {
    return js("return window.__streams[0].getTracks().every(t => t.readyState === 'ended' || t.muted)", &w) == "true";
  })) << js("return window.__streams[0].getTracks().map(t => t.readyState + '/' + t.muted).join()", &w);
}

TEST_F(CaptureTest, OtherPermissionRequestsAreRefusedWithoutAQuestion) {
  struct Case {
    const char* what;
    const char* body;
    const char* expected;
  };
  // Each body awaits its own result, so it returns only once the request is settled. Code 1 is the
  // geolocation error for a denied permission; a code for an unavailable or late position would
  // fail the case.
  const Case cases[] = {
      {"location",
       "return await new Promise(r => navigator.geolocation.getCurrentPosition(() => r('got'), e => r('error:' + "
       "e.code)))",
       "\"error:1\""},
      // The page's own Notification is the bridge's; a frame's is the engine's.
      {"notifications",
       "const f = document.createElement('iframe'); document.body.append(f);"
       "return await f.contentWindow.Notification.requestPermission()",
       "\"denied\""},
  };
  window::MainWindow& w = open_call();
  for (const Case& c : cases) {
    EXPECT_EQ(js(c.body, &w), c.expected) << c.what;
    EXPECT_FALSE(w.capture_question().is_open()) << c.what;
  }
}

}  // namespace
}  // namespace pane::test
