#include "program/context.hpp"

#include "support/bench_marks.hpp"
#include "support/fatal.hpp"

namespace pane::program {

std::variant<AppContext, ContextError> make_context(std::shared_ptr<const assets::AssetTable> table,
                                                    const ContextInputs& inputs) {
  auto config = make_app_config();
  if (!config) return ContextError{std::string(kResultErrorMessage), std::move(config).error()};
  bench_mark("config");

  AppContext ctx;
  ctx.config = std::move(*config);
  ctx.assets = std::move(table);

  const auto rgba = assets::default_icon_rgba();
  auto icon = assets::Icon::from_rgba(std::vector<std::uint8_t>(rgba.begin(), rgba.end()), assets::kDefaultIconSize,
                                     assets::kDefaultIconSize);
  if (!icon) return ContextError{std::string(kResultErrorMessage), std::move(icon).error()};
  ctx.default_window_icon = std::move(*icon);

  const std::string_view version_text =
      inputs.version_override.empty() ? std::string_view(*ctx.config->package.version) : inputs.version_override;
  auto version = parse_semver(version_text);
  if (!version) return ContextError{std::string(kResultErrorMessage), std::move(version).error()};
  ctx.product_info = ProductInfo{*ctx.config->package.product_name, std::move(*version), kAuthors, kDescription};
  ctx.pattern = ctx.config->application.pattern;

  auto pattern = Regex::compile(inputs.open_pattern);
  if (!pattern) return ContextError{std::string(kResultErrorMessage), std::move(pattern).error()};
  ctx.shell_scope.open_pattern = std::move(*pattern);
  return ctx;
}

}  // namespace pane::program
