#include "shell/context.hpp"

#include "support/bench_marks.hpp"
#include "support/fatal.hpp"

namespace pane {

Result<std::shared_ptr<const Regex>> Regex::compile(std::string_view pattern) {
  std::string owned(pattern);
  GError* error = nullptr;
  // GRegex works on UTF-8 with Unicode properties, so \w is a Unicode word
  // character; matching is case-sensitive and `.` stops at a line feed. The
  // pattern is matched rarely (a link being opened), so it is not compiled
  // to machine code: that would cost memory for the whole run.
  GRegex* regex = g_regex_new(owned.c_str(), G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT, &error);
  if (!regex) {
    std::string debug = "Regex(\"" + std::string(error ? error->message : "invalid pattern") + "\")";
    g_clear_error(&error);
    return Error::of(std::move(debug));
  }
  return std::shared_ptr<const Regex>(new Regex(regex, std::move(owned)));
}

Regex::~Regex() { g_regex_unref(regex_); }

bool Regex::search(std::string_view text) const {
  return g_regex_match_full(regex_, text.data(), static_cast<gssize>(text.size()), 0, G_REGEX_MATCH_DEFAULT,
                            nullptr, nullptr);
}

std::variant<AppContext, ContextError> make_context(std::shared_ptr<const assets::AssetTable> assets,
                                                    const ContextInputs& inputs) {
  auto config = make_app_config();
  if (!config) return ContextError{std::string(kResultErrorMessage), std::move(config).error()};
  bench_mark("config");

  AppContext ctx;
  ctx.config = std::move(*config);
  ctx.assets = std::move(assets);

  const auto rgba = default_icon_rgba();
  auto icon = Icon::from_rgba(std::vector<std::uint8_t>(rgba.begin(), rgba.end()), kDefaultIconSize,
                              kDefaultIconSize);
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

}  // namespace pane
