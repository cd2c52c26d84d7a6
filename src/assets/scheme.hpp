// Answers requests on the app URL scheme (pane://localhost) from the asset
// table. Pure logic: the web view glue lives in src/window/.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "assets/table.hpp"
#include "config/origin.hpp"
#include "support/result.hpp"

namespace pane::assets {

struct SchemeResponse {
  std::string body;
  std::string content_type;
};

// The name a request URI asks for: the path after "pane://localhost",
// without query, fragment, one trailing "/" and the leading character,
// percent-decoded; "index.html" for the empty path.
std::string requested_name(std::string_view uri);

// Content type from the body and the requested name: sniffed unless the name
// ends with ".svg", then by the name's suffix.
std::string content_type_for(std::string_view name, std::string_view body);

using DiagnosticSink = std::function<void(std::string_view line)>;

// Resolves and decompresses the asset for `uri`, with the fallbacks
// name, name.html (announced on `diag`), name/index.html, index.html.
Result<SchemeResponse> serve(const AssetTable& table, std::string_view uri, const DiagnosticSink& diag);

// Whether `uri` is on the app scheme ("pane:"), whatever its host: every
// such address is answered from the asset table.
bool is_app_scheme(std::string_view uri);

// The asset key whose entry serve() answers `uri` with, by the same path
// rule and fallbacks (without announcing them); nothing for an address on
// another scheme, or one that nothing answers. Two addresses with the same
// key show the same page: this is how the program knows its own pages.
std::optional<std::string> served_key(const AssetTable& table, std::string_view uri);

// Writes a diagnostic line to standard error.
void stderr_sink(std::string_view line);

inline constexpr std::string_view kNoUriMessage = "Could not get uri.";
inline constexpr std::string_view kNotFoundMessage = "Could not get requested file.";

}  // namespace pane::assets
