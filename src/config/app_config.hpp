// The configuration record: every setting of the program, compiled in and
// built by make_app_config(). Read-only once built; shared by reference count.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/url.hpp"
#include "support/result.hpp"

namespace pane {

// ---- content locations and window URLs -------------------------------------

// A path relative to the app URL scheme (pane://localhost).
struct AppPath {
  // Stored as given, with no normalising: make_app_config uses both "index.html" and "../dist".
  std::string path;
  // Compares the text exactly, so "index.html" and "./index.html" are different paths.
  bool operator==(const AppPath&) const = default;
};
// A window URL: an absolute external URL or an app path.
using WindowUrl = std::variant<Url, AppPath>;
// Where content comes from: a window URL, or a list of files.
struct FileList {
  std::vector<std::string> files;
};
using ContentLocation = std::variant<WindowUrl, FileList>;

// ---- package ---------------------------------------------------------------

struct PackageSettings {
  // Optional, so a missing name can be told from an empty one.
  std::optional<std::string> product_name;
  std::optional<std::string> version;
};

// ---- window ----------------------------------------------------------------

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };

// Settings for one window. A default-built record holds a default Url, the first alternative of
// WindowUrl, so code that wants an app page must assign an AppPath, as main_window does.
struct WindowSettings {
  std::string label;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool file_drop_enabled = true;
  bool center = false;
  // Each coordinate is optional by itself, so a reader must test both before using them as a
  // position.
  std::optional<double> x, y;
  double width = 800, height = 600;
  // Each bound can be set alone; an empty one records no limit, which is not the same as a limit
  // of zero.
  std::optional<double> min_width, min_height;
  std::optional<double> max_width, max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  // Empty records no choice, a third state beside Light and Dark.
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;  // macOS only
  bool hidden_title = false;                               // macOS only
  bool accept_first_mouse = false;                         // macOS only
  std::optional<std::string> tabbing_identifier;           // macOS only
  std::optional<std::string> additional_browser_args;      // Windows only
};

// ---- permissions -----------------------------------------------------------

// An argument of an allowed shell command: fixed text, or a pattern that the
// caller's value must match.
struct ShellArgValidator {
  // A type of its own, so that the variant below can tell a pattern from fixed text, although both
  // are strings.
  std::string validator;
};
using ShellAllowedArg = std::variant<std::string, ShellArgValidator>;
// One allowed command. Each element of args is separately fixed text or a pattern, so a command
// can mix the two.
struct ShellAllowedCommand {
  std::string name;
  std::string command;
  bool sidecar = false;
  std::vector<ShellAllowedArg> args;
};
// Either a flag or a pattern that URLs to be opened must match.
struct ShellOpenFlag {
  // Wrapped in a struct so that the setting's two forms are told apart by type, and a reader must
  // ask which one is held before using it.
  bool enabled = false;
};
struct ShellOpenPattern {
  std::string pattern;
};
using ShellOpenSetting = std::variant<ShellOpenFlag, ShellOpenPattern>;

// The form with allowed entries only. A default FsScope holds this one with an empty list, which
// names no path.
struct FsScopeList {
  std::vector<std::string> allowed;
};
// The form that also carries denied entries, kept in a separate list from the allowed ones.
struct FsScopePatterns {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};
using FsScope = std::variant<FsScopeList, FsScopePatterns>;

// One switch per module operation, and one for all modules. Nothing at run
// time reads them: the answered module commands are fixed at build time.
struct ModuleSwitches {
  // Plain data: setting this, or a module's own _all field, leaves the individual switches as they
  // are.
  bool all = false;
  bool fs_all = false, fs_read_file = false, fs_write_file = false, fs_read_dir = false, fs_copy_file = false,
       fs_create_dir = false, fs_remove_dir = false, fs_remove_file = false, fs_rename_file = false, fs_exists = false;
  bool window_all = false, window_create = false, window_center = false, window_request_user_attention = false,
       window_set_resizable = false, window_set_title = false, window_maximize = false, window_unmaximize = false,
       window_minimize = false, window_unminimize = false, window_show = false, window_hide = false,
       window_close = false, window_set_decorations = false, window_set_always_on_top = false,
       window_set_content_protected = false, window_set_size = false, window_set_min_size = false,
       window_set_max_size = false, window_set_position = false, window_set_fullscreen = false,
       window_set_focus = false, window_set_icon = false, window_set_skip_taskbar = false,
       window_set_cursor_grab = false, window_set_cursor_visible = false, window_set_cursor_icon = false,
       window_set_cursor_position = false, window_set_ignore_cursor_events = false, window_start_dragging = false,
       window_print = false;
  bool shell_all = false, shell_execute = false, shell_sidecar = false, shell_open = false;
  bool dialog_all = false, dialog_open = false, dialog_save = false, dialog_message = false, dialog_ask = false,
       dialog_confirm = false;
  bool http_all = false, http_request = false;
  bool notification_all = false;
  bool global_shortcut_all = false;
  bool os_all = false;
  bool path_all = false;
  bool protocol_all = false, protocol_asset = false;
  bool process_all = false, process_relaunch = false, process_exit = false;
  bool clipboard_all = false, clipboard_write_text = false, clipboard_read_text = false;
  bool app_all = false, app_show = false, app_hide = false;
};

// A default-built record lists no commands, HTTP entries or paths and has the open flag off, so
// anything to be permitted must be entered explicitly.
struct PermissionSettings {
  std::vector<ShellAllowedCommand> shell_commands;
  ShellOpenSetting shell_open = ShellOpenFlag{false};
  std::vector<std::string> http_scope;
  FsScope fs_scope = FsScopeList{};
  FsScope asset_scope = FsScopeList{};
  ModuleSwitches modules;
};

// ---- security --------------------------------------------------------------

using CspPolicy = std::variant<std::string, std::map<std::string, std::vector<std::string>>>;
// The sense is negative: false records that modification stays on. The variant's other form is a
// list of strings in place of one flag.
struct CspModificationFlag {
  bool disabled = false;
};
using DisableCspModification = std::variant<CspModificationFlag, std::vector<std::string>>;

// An entry with only a domain names no windows or plugins and has module access off; an empty
// scheme records that none was specified.
struct RemoteDomainAccessScope {
  std::optional<std::string> scheme;
  std::string domain;
  std::vector<std::string> windows;
  std::vector<std::string> plugins;
  bool module_access = false;
};

struct SecuritySettings {
  // Empty means no policy is recorded, unlike a policy that is an empty string. A policy is one
  // text or a map from keys to lists of strings.
  std::optional<CspPolicy> csp;
  // Held apart from csp; setting one does not fill the other.
  std::optional<CspPolicy> dev_csp;
  bool freeze_prototype = false;
  DisableCspModification disable_asset_csp_modification = CspModificationFlag{false};
  std::vector<RemoteDomainAccessScope> remote_domain_access;
  bool use_http_scheme = false;  // Windows only
};

// ---- updater ---------------------------------------------------------------

enum class WindowsUpdateInstallMode { BasicUi, Quiet, Passive };
// The dialog and install-mode fields have usable defaults even while active is false, so their
// values do not show whether the updater is on.
struct UpdaterSettings {
  bool active = false;
  bool dialog = true;
  std::vector<std::string> endpoints;
  std::string pubkey;
  WindowsUpdateInstallMode windows_install_mode = WindowsUpdateInstallMode::Passive;
};

// ---- packaging ---------------------------------------------------------------

enum class PackageFormat { Deb, Rpm, AppImage, Msi, Nsis, App, Dmg, Updater };
// Has no data: being the alternative held is the whole meaning. As the first alternative it is
// also what a default-built BundleTargets holds.
struct AllTargets {};
using BundleTargets = std::variant<AllTargets, std::vector<PackageFormat>, PackageFormat>;

struct AppImageSettings {
  bool include_media_framework = false;
};
struct DebianSettings {
  // An unset list and an empty list are different values here, so test for presence before reading
  // the entries.
  std::optional<std::vector<std::string>> depends, recommends, provides, conflicts;
  // Being a map, it holds one value for each key and is walked in key order, not in the order of
  // insertion.
  std::map<std::string, std::string> files;
  std::optional<std::string> desktop_template;
  std::optional<std::string> section;
  std::optional<std::string> priority;
  std::optional<std::string> changelog;
};
// Package fields for RPM. Only release and epoch start with real values; the rest start unset or
// empty.
struct RpmSettings {
  std::optional<std::vector<std::string>> depends, provides, conflicts, obsoletes;
  std::string release = "1";
  std::uint32_t epoch = 0;
  std::map<std::string, std::string> files;
  std::optional<std::string> desktop_template;
  std::optional<std::string> license;
};
struct Size2 {
  std::uint32_t width = 0, height = 0;
};
// Unsigned, so a position left of or above the origin cannot be expressed.
struct Position2 {
  std::uint32_t x = 0, y = 0;
};
struct DiskImageSettings {
  std::optional<std::string> background;
  std::optional<Position2> window_position;
  // The three defaults belong together: one icon is 180 from the left edge, the other 660 - 480 =
  // 180 from the right, and both are at height 170. A new width without new positions loses that
  // symmetry.
  Size2 window_size{660, 400};
  Position2 app_icon_position{180, 170};
  Position2 applications_link_position{480, 170};
};
struct MacBundleSettings {
  std::optional<std::vector<std::string>> frameworks;
  std::optional<std::string> min_macos_version;
  std::optional<std::string> exception_domain;
  std::optional<std::string> license;
  std::optional<std::string> signing_identity;
  std::optional<std::string> provider_short_name;
  std::optional<std::string> entitlements;
};

// How the Windows installer gets the system web-view runtime.
struct WebRuntimeSkip {};
// The three modes with a silent flag have the same layout and differ only by type, so the variant
// must be asked which one it holds before the flag is read.
struct WebRuntimeDownloadBootstrapper {
  bool silent = true;
};
struct WebRuntimeEmbedBootstrapper {
  bool silent = true;
};
struct WebRuntimeOfflineInstaller {
  bool silent = true;
};
// A default-built value has an empty path, so whoever picks this mode must supply one.
struct WebRuntimeFixed {
  std::string path;
};
using WebRuntimeInstallMode = std::variant<WebRuntimeSkip, WebRuntimeDownloadBootstrapper, WebRuntimeEmbedBootstrapper,
                                           WebRuntimeOfflineInstaller, WebRuntimeFixed>;
struct WindowsInstallerSettings {
  std::optional<std::string> digest_algorithm;
  std::optional<std::string> certificate_thumbprint;
  std::optional<std::string> timestamp_url;
  bool timestamp_rfc3161 = false;
  std::optional<std::string> webview_fixed_runtime_path;
  // The explicit default matters: a variant left to itself would start as its first alternative,
  // WebRuntimeSkip.
  WebRuntimeInstallMode web_runtime_install = WebRuntimeDownloadBootstrapper{true};
  bool allow_downgrades = true;  // permit_downgrade
  // Carried as raw JSON, so the compiler checks neither the keys nor the value types inside.
  std::optional<nlohmann::json> wix;
  std::optional<nlohmann::json> nsis;
  std::optional<std::string> sign_command;
};

// Packaging settings for all platforms in one record; the platform parts are held side by side and
// filled independently of the chosen targets.
struct BundleSettings {
  bool active = true;
  BundleTargets targets = AllTargets{};
  std::string identifier;
  std::optional<std::string> publisher;
  std::vector<std::string> icons;
  // Three states: unset, a list of strings, or a map from string to string. Readers must handle
  // both of the set forms.
  std::optional<std::variant<std::vector<std::string>, std::map<std::string, std::string>>> resources;
  std::optional<std::string> legal_notice;
  std::optional<std::string> category;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  AppImageSettings appimage;
  DebianSettings debian;
  RpmSettings rpm;
  DiskImageSettings disk_image;
  MacBundleSettings macos_bundle;
  std::optional<std::vector<std::string>> external_binaries;
  WindowsInstallerSettings windows_installer;
};

// ---- application -----------------------------------------------------------

struct BrownfieldPattern {};
// When this alternative is held, pages are told the name "isolation"; the start-up scripts do not
// carry the directory.
struct IsolationPattern {
  std::string dir;
};
using PatternKind = std::variant<BrownfieldPattern, IsolationPattern>;

struct CliSettings {
  std::optional<std::string> description;
};
struct SystemTraySettings {
  std::string icon_path;
};

// Starts with no windows at all; make_app_config adds the single main window. An unset cli or
// system_tray means that section is absent.
struct ApplicationSettings {
  PatternKind pattern = BrownfieldPattern{};
  std::vector<WindowSettings> windows;
  std::optional<CliSettings> cli;
  BundleSettings bundle;
  PermissionSettings permissions;
  SecuritySettings security;
  UpdaterSettings updater;
  std::optional<SystemTraySettings> system_tray;
  bool macos_private_api = false;
};

// ---- build -----------------------------------------------------------------

struct BuildSettings {
  std::optional<std::string> runner;
  // Both locations start as a default Url through the nested variants, so a builder has to assign
  // them, as make_app_config does.
  ContentLocation dev_url;
  ContentLocation dist_dir;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::vector<std::string>> features;
  bool with_global_api = true;
};

// The root of the record. make_app_config leaves schema unset and plugins empty, and hands the
// result out through a pointer to const, so holders share one copy that they cannot change through
// it.
struct AppConfig {
  std::optional<std::string> schema;
  PackageSettings package;
  ApplicationSettings application;
  BuildSettings build;
  // Raw JSON for each string key; its shape is left to whoever reads it.
  std::map<std::string, nlohmann::json> plugins;
};

// Builds the record of this build from constants. Its only failure is a
// development URL that does not parse.
Result<std::shared_ptr<const AppConfig>> make_app_config();

// The development server's URL (loopback, port 1420). Never loaded by this
// build; kept so that a broken value is caught at start-up.
inline constexpr std::string_view kDevUrl = "http://127.0.0.1:1420/";

}  // namespace pane
