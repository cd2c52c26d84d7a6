// The application context: everything compiled in, assembled once by the
// entry point and moved whole into the running application (app/run.hpp).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "assets/icon.hpp"
#include "assets/table.hpp"
#include "bridge/modules/env.hpp"
#include "config/app_config.hpp"
#include "support/result.hpp"
#include "support/semver.hpp"

namespace pane::program {

inline constexpr std::string_view kAuthors = "you";
inline constexpr std::string_view kDescription = "Cloud shell";
// The pattern that targets of the shell module's `open` must match.
inline constexpr std::string_view kShellOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

struct AppContext {
  std::shared_ptr<const AppConfig> config;
  std::shared_ptr<const assets::AssetTable> assets;
  std::optional<assets::Icon> default_window_icon;
  // No application icon and no tray icon: this product shows neither. The
  // bridge pattern is the record's (`application.pattern`), which the
  // start-up scripts name to pages.
  bridge::ProductInfo product_info;
  bridge::ShellScope shell_scope;
};

// The inputs of make_context that tests change (the version text, the shell
// open pattern), so that each of its failure paths can be exercised; the
// defaults are this build's constants.
struct ContextInputs {
  std::string_view version_override;  // empty: the record's version
  std::string_view open_pattern = kShellOpenPattern;
};

// A failing step's error is reported as kResultErrorMessage.
Result<AppContext> make_context(std::shared_ptr<const assets::AssetTable> table, const ContextInputs& inputs = {});

}  // namespace pane::program
