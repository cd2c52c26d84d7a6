// The window's keys reach their actions only when the page leaves them alone:
// key presses go through GTK's own event path to the real web view, the page
// sees them first, and a preventDefault on the key-down keeps a key the
// page's.
#include "harness.hpp"

#include <cmath>
#include <fstream>
#include <sstream>

#include "window/data_dir.hpp"
#include "window/window_keys.hpp"

namespace pane::test {
namespace {

class KeysTest : public WebViewTest {
 protected:
  void press(guint keyval, GdkModifierType state = GdkModifierType(0)) {
    press_key(main_window().gtk_window(), keyval, state);
  }

  double zoom() { return webkit_web_view_get_zoom_level(main_window().web_view()); }

  std::string kept_zoom() {
    std::ifstream in(window::data_directory(Environment::get().context.config->application.bundle.identifier) +
                     "/zoom");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Opens the page that counts the keys it sees and takes Ctrl R, and marks
  // the document, so that a reload shows as a missing mark.
  void open_page() {
    open_window();
    ASSERT_EQ(js("window.__seen = []; window.__mark = 'kept';"
                 "window.addEventListener('keydown', e => {"
                 "  window.__seen.push(e.key);"
                 "  if (window.__takeCtrlR && e.ctrlKey && e.key === 'r') e.preventDefault();"
                 "}); return 0"),
              "0");
  }
  bool reloaded() { return js("return window.__mark === undefined") == "true"; }
};

TEST_F(KeysTest, KeysMapToTheirActions) {
  using window::KeyAction;
  const auto ctrl = GDK_CONTROL_MASK;
  const auto shift = GDK_SHIFT_MASK;
  const auto alt = GDK_MOD1_MASK;
  const auto lock = GDK_LOCK_MASK;  // Caps Lock changes nothing
  const struct {
    guint keyval;
    int state;
    KeyAction action;
  } cases[] = {
      {GDK_KEY_plus, ctrl | shift, KeyAction::ZoomIn},
      {GDK_KEY_plus, ctrl, KeyAction::ZoomIn},
      {GDK_KEY_equal, ctrl, KeyAction::ZoomIn},
      {GDK_KEY_KP_Add, ctrl, KeyAction::ZoomIn},
      {GDK_KEY_minus, ctrl, KeyAction::ZoomOut},
      {GDK_KEY_underscore, ctrl | shift, KeyAction::ZoomOut},  // Shift is part of "-" on some layouts
      {GDK_KEY_KP_Subtract, ctrl, KeyAction::ZoomOut},
      {GDK_KEY_0, ctrl, KeyAction::ZoomReset},
      {GDK_KEY_KP_0, ctrl, KeyAction::ZoomReset},
      {GDK_KEY_F5, 0, KeyAction::Reload},
      {GDK_KEY_F5, ctrl, KeyAction::Reload},
      {GDK_KEY_r, ctrl, KeyAction::Reload},
      {GDK_KEY_R, ctrl | shift, KeyAction::Reload},
      {GDK_KEY_r, ctrl | lock, KeyAction::Reload},
      {GDK_KEY_F11, 0, KeyAction::ToggleFullscreen},
      {GDK_KEY_Left, alt, KeyAction::Back},
      {GDK_KEY_KP_Left, alt, KeyAction::Back},
      {GDK_KEY_Back, 0, KeyAction::Back},
      {GDK_KEY_Right, alt, KeyAction::Forward},
      {GDK_KEY_KP_Right, alt | lock, KeyAction::Forward},
      {GDK_KEY_Forward, 0, KeyAction::Forward},
      {GDK_KEY_Home, alt, KeyAction::Home},
      {GDK_KEY_HomePage, 0, KeyAction::Home},
      {GDK_KEY_f, ctrl, KeyAction::Find},
      {GDK_KEY_F, ctrl | lock, KeyAction::Find},
      {GDK_KEY_F3, 0, KeyAction::FindNext},
      {GDK_KEY_g, ctrl, KeyAction::FindNext},
      {GDK_KEY_F3, shift, KeyAction::FindPrevious},
      {GDK_KEY_G, ctrl | shift, KeyAction::FindPrevious},
      {GDK_KEY_p, ctrl, KeyAction::Print},
      // Without Ctrl, or with Alt, the keys are the page's text.
      {GDK_KEY_plus, 0, KeyAction::None},
      {GDK_KEY_minus, shift, KeyAction::None},
      {GDK_KEY_0, 0, KeyAction::None},
      {GDK_KEY_r, 0, KeyAction::None},
      {GDK_KEY_r, ctrl | alt, KeyAction::None},
      {GDK_KEY_0, ctrl | shift, KeyAction::None},
      {GDK_KEY_F11, ctrl, KeyAction::None},
      {GDK_KEY_F5, alt, KeyAction::None},
      {GDK_KEY_a, ctrl, KeyAction::None},
      // Arrows and Home move in the page's text, alone or with Ctrl or
      // Shift; Alt with more is some other program's.
      {GDK_KEY_Left, 0, KeyAction::None},
      {GDK_KEY_Left, ctrl, KeyAction::None},
      {GDK_KEY_Right, shift, KeyAction::None},
      {GDK_KEY_Left, alt | shift, KeyAction::None},
      {GDK_KEY_Right, ctrl | alt, KeyAction::None},
      {GDK_KEY_Home, 0, KeyAction::None},
      {GDK_KEY_Home, ctrl, KeyAction::None},
      {GDK_KEY_f, 0, KeyAction::None},
      {GDK_KEY_F, ctrl | shift, KeyAction::None},
      {GDK_KEY_f, alt, KeyAction::None},
      {GDK_KEY_F3, ctrl, KeyAction::None},
      {GDK_KEY_g, 0, KeyAction::None},
      {GDK_KEY_p, 0, KeyAction::None},
      {GDK_KEY_P, ctrl | shift, KeyAction::None},
      {GDK_KEY_Back, alt, KeyAction::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window::key_action(c.keyval, static_cast<GdkModifierType>(c.state)), c.action)
        << gdk_keyval_name(c.keyval) << " state " << c.state;
  }
}

TEST_F(KeysTest, ZoomKeysSetTheZoomAndKeepIt) {
  open_page();
  webkit_web_view_set_zoom_level(main_window().web_view(), 1.0);
  const struct {
    guint keyval;
    GdkModifierType state;
    double zoom;
    const char* kept;
  } steps[] = {
      {GDK_KEY_equal, GDK_CONTROL_MASK, 1.1, "1.1\n"},
      {GDK_KEY_plus, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), 1.25, "1.25\n"},
      {GDK_KEY_minus, GDK_CONTROL_MASK, 1.1, "1.1\n"},
      {GDK_KEY_minus, GDK_CONTROL_MASK, 1.0, "1\n"},
      {GDK_KEY_minus, GDK_CONTROL_MASK, 0.9, "0.9\n"},
      {GDK_KEY_0, GDK_CONTROL_MASK, 1.0, "1\n"},
  };
  for (const auto& s : steps) {
    press(s.keyval, s.state);
    ASSERT_TRUE(run_until([&] { return std::abs(zoom() - s.zoom) < 1e-6; }))
        << gdk_keyval_name(s.keyval) << " " << zoom();
    EXPECT_EQ(kept_zoom(), s.kept);
  }
  // The page saw each key before the window acted on it.
  EXPECT_EQ(js("return window.__seen.length"), "6");
  EXPECT_FALSE(reloaded());
}

TEST_F(KeysTest, ReloadKeysReloadUnlessThePageTakesThem) {
  open_page();
  // Every load the view starts from the first key on. A reload shows here as
  // soon as it begins, long before the old document is gone, so one begun
  // late (on the key's release, say) is counted too.
  const LoadCounter loads(main_window().web_view());
  // The page takes Ctrl R: it sees the key, and nothing starts to load.
  ASSERT_EQ(js("window.__takeCtrlR = true; return 0"), "0");
  press(GDK_KEY_r, GDK_CONTROL_MASK);
  ASSERT_TRUE(run_until([&] { return js("return window.__seen.join()") == "\"r\""; }));
  // A key after it has come through, so Ctrl R, pressed and released, had
  // its chance to start a reload.
  press(GDK_KEY_a);
  ASSERT_TRUE(run_until([&] { return js("return window.__seen.join()") == "\"r,a\""; }));
  EXPECT_EQ(loads.started(), 0) << "a load started after Ctrl R that the page took";

  for (const auto& [keyval, state] :
       {std::pair{GDK_KEY_F5, GdkModifierType(0)}, std::pair{GDK_KEY_r, GDK_CONTROL_MASK}}) {
    ASSERT_EQ(js("window.__mark = 'kept'; return 0"), "0");
    const int before = loads.started();
    press(keyval, state);
    ASSERT_TRUE(run_until([&] { return reloaded(); })) << gdk_keyval_name(keyval);
    ASSERT_TRUE(run_until([&] { return js("return typeof window.__PANE_INVOKE__") == "\"function\""; }));
    EXPECT_EQ(loads.started(), before + 1) << gdk_keyval_name(keyval);
  }
}

TEST_F(KeysTest, AZoomKeyThePageTakesStaysThePages) {
  open_page();
  webkit_web_view_set_zoom_level(main_window().web_view(), 1.0);
  ASSERT_EQ(js("window.addEventListener('keydown', e => { if (e.ctrlKey) e.preventDefault(); }); return 0"), "0");
  press(GDK_KEY_equal, GDK_CONTROL_MASK);
  press(GDK_KEY_a);
  ASSERT_TRUE(run_until([&] { return js("return window.__seen.join()") == "\"=,a\""; }));
  EXPECT_DOUBLE_EQ(zoom(), 1.0);
}

}  // namespace
}  // namespace pane::test
