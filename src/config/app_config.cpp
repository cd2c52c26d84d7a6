/*
 * Fills the configuration record from constants. Two helpers build the main window and the
 * packaging settings, and make_app_config puts them into one record with the permission, security
 * and build values. Fields not set here keep the defaults of their structs.
 */
#include "config/app_config.hpp"

namespace pane {

namespace {

WindowSettings main_window() {
  WindowSettings w;
  w.label = "main";
  w.url = AppPath{"index.html"};
  w.user_agent = std::nullopt;
  w.file_drop_enabled = true;
  w.center = false;
  w.width = 800;
  w.height = 600;
  w.resizable = true;
  w.maximizable = true;
  w.minimizable = true;
  w.closable = true;
  w.title = "ZudedidOvavaz";
  // Differs from the struct's default of false; the width and height above stay in the record
  // beside it.
  w.fullscreen = true;
  w.focus = true;
  w.transparent = false;
  w.maximized = false;
  w.visible = true;
  w.decorations = true;
  w.always_on_top = false;
  w.content_protected = false;
  w.skip_taskbar = false;
  w.theme = std::nullopt;
  w.title_bar_style = TitleBarStyle::Visible;
  return w;
}

BundleSettings bundle() {
  BundleSettings b;
  b.active = true;
  b.targets = AllTargets{};
  b.identifier = "co.veltora.nimbex";
  b.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  b.appimage.include_media_framework = false;
  b.rpm.release = "1";
  b.rpm.epoch = 0;
  b.disk_image.window_size = {660, 400};
  b.disk_image.app_icon_position = {180, 170};
  b.disk_image.applications_link_position = {480, 170};
  b.macos_bundle.min_macos_version = "10.13";
  b.windows_installer.web_runtime_install = WebRuntimeDownloadBootstrapper{true};
  b.windows_installer.allow_downgrades = true;
  b.windows_installer.timestamp_rfc3161 = false;
  return b;
}

}  // namespace

Result<std::shared_ptr<const AppConfig>> make_app_config() {
  // Parsed before the record is allocated, so a bad URL returns its error and no half-filled
  // record exists.
  PANE_TRY_VALUE(Url dev_url, Url::parse(kDevUrl));

  auto config = std::make_shared<AppConfig>();
  config->package.product_name = "zudedidovavaz";
  config->package.version = "1.0.9";

  ApplicationSettings& app = config->application;
  app.pattern = BrownfieldPattern{};
  app.windows.push_back(main_window());
  app.bundle = bundle();
  app.permissions.shell_open = ShellOpenFlag{false};
  app.permissions.fs_scope = FsScopeList{};
  app.permissions.asset_scope = FsScopeList{};
  app.security.freeze_prototype = false;
  app.security.disable_asset_csp_modification = CspModificationFlag{false};
  app.updater.active = false;
  app.macos_private_api = false;

  // The location is a variant within a variant: the outer one chooses window URL or file list, the
  // inner one absolute URL or app path.
  config->build.dev_url = WindowUrl{std::move(dev_url)};
  config->build.dist_dir = WindowUrl{AppPath{"../dist"}};
  config->build.with_global_api = true;
  // The pointer becomes pointer-to-const here, so all changes to the record must come before this
  // line.
  return std::shared_ptr<const AppConfig>(std::move(config));
}

}  // namespace pane
