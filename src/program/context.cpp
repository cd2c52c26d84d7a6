#include "program/context.hpp"

#include "support/bench_marks.hpp"

namespace pane::program {

Result<AppContext> make_context(std::shared_ptr<const assets::AssetTable> table, const ContextInputs& inputs) {
  PANE_TRY_VALUE(auto config, make_app_config());
  bench_mark("config");

  AppContext ctx;
  ctx.config = std::move(config);
  ctx.assets = std::move(table);

  const auto rgba = assets::default_icon_rgba();
  PANE_TRY_VALUE(ctx.default_window_icon, assets::Icon::from_rgba(std::vector<std::uint8_t>(rgba.begin(), rgba.end()),
                                                                  assets::kDefaultIconSize, assets::kDefaultIconSize));

  const std::string_view version_text =
      inputs.version_override.empty() ? std::string_view(*ctx.config->package.version) : inputs.version_override;
  PANE_TRY_VALUE(SemVer version, parse_semver(version_text));
  ctx.product_info = bridge::ProductInfo{*ctx.config->package.product_name, std::move(version), kAuthors, kDescription};

  PANE_TRY_VALUE(ctx.shell_scope.open_pattern, bridge::Regex::compile(inputs.open_pattern));
  return ctx;
}

}  // namespace pane::program
