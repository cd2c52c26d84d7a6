/*
 * Turns an app URL into a response body and content type. The URI is first reduced to a name, the
 * name is tried against the asset table under several keys, and the type is then worked out from
 * the body and the requested name. served_key shares the same name rule and fallback chain as
 * serve, so the two agree on which entry answers a URI.
 */
#include "assets/scheme.hpp"

#include <array>
#include <utility>

#include <glib.h>

#include "assets/sniff.hpp"
#include "support/log_text.hpp"
#include "support/text.hpp"

namespace pane::assets {

namespace {

struct SuffixType {
  std::string_view suffix;
  std::string_view type;
};

constexpr std::array kSuffixTypes{
    SuffixType{"bin", "application/octet-stream"},
    SuffixType{"css", "text/css"},
    SuffixType{"less", "text/css"},
    SuffixType{"sass", "text/css"},
    SuffixType{"styl", "text/css"},
    SuffixType{"csv", "text/csv"},
    SuffixType{"html", "text/html"},
    SuffixType{"ico", "image/vnd.microsoft.icon"},
    SuffixType{"js", "text/javascript"},
    SuffixType{"mjs", "text/javascript"},
    SuffixType{"json", "application/json"},
    SuffixType{"jsonld", "application/ld+json"},
    SuffixType{"mp4", "video/mp4"},
    SuffixType{"rtf", "application/rtf"},
    SuffixType{"svg", "image/svg+xml"},
    SuffixType{"txt", "text/plain"},
};

constexpr std::string_view kFallbackType = "text/html";

std::string key_for(std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string key;
  key.reserve(name.size() + 1);
  key += '/';
  key += name;
  return key;
}

}  // namespace

std::string requested_name(std::string_view uri) {
  if (const auto cut = uri.find_first_of("?#"); cut != std::string_view::npos) uri = uri.substr(0, cut);
  std::string_view path;
  // A URI that does not start with the base URL leaves the path empty and so asks for
  // "index.html".
  if (uri.size() > kBaseUrl.size() && uri.substr(0, kBaseUrl.size()) == kBaseUrl) {
    path = uri.substr(kBaseUrl.size());
  }
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode_lossy(path);
  if (decoded.empty()) return "index.html";
  // Drop the first character, normally the "/", as a whole UTF-8 sequence:
  // after a host such as "localhost%C3%A9" a byte would leave half of one.
  decoded.erase(0, static_cast<std::size_t>(g_utf8_next_char(decoded.data()) - decoded.data()));
  return decoded;
}

std::string content_type_for(std::string_view name, std::string_view body) {
  // SVG files skip sniffing because one that opens with "<?xml" would be labelled text/xml.
  const bool svg = name.size() >= 4 && name.substr(name.size() - 4) == ".svg";
  if (!svg) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    if (const auto sniffed = sniff_content_type(bytes); sniffed && *sniffed != "text/plain") {
      return std::string(*sniffed);
    }
  }
  const auto dot = name.rfind('.');
  // A name without a dot is compared whole, so "css" counts as the suffix css. The comparison is
  // case-sensitive: "A.CSS" gets the fallback type.
  const std::string_view suffix = dot == std::string_view::npos ? name : name.substr(dot + 1);
  for (const auto& row : kSuffixTypes) {
    if (row.suffix == suffix) return std::string(row.type);
  }
  return std::string(kFallbackType);
}

namespace {

// The entry that `uri` is served from: the requested name, then with
// ".html" (announced on `diag`, when given), then as a folder's index, then
// the start page; the first that decompresses wins.
std::optional<std::pair<std::string, std::string>> resolve(const AssetTable& table, const std::string& name,
                                                           const DiagnosticSink* diag) {
  // For "docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and "/index.html". An
  // entry that fails to decompress counts as absent. The variable key is updated with each try, so
  // it names the entry that bytes came from.
  std::string key = key_for(name);
  std::optional<std::string> bytes = table.get(key);
  if (!bytes) {
    if (diag) {
      // The name comes from the URL a page asked for: escaped, it cannot end
      // the line or forge one after it.
      const std::string shown = log_text(name);
      (*diag)("Asset `" + shown + "` not found; fallback to " + shown + ".html");
    }
    key = key_for(name + ".html");
    bytes = table.get(key);
  }
  if (!bytes) {
    key = key_for(name + "/index.html");
    bytes = table.get(key);
  }
  if (!bytes) {
    key = key_for("index.html");
    bytes = table.get(key);
  }
  if (!bytes) return std::nullopt;
  return std::pair{std::move(key), std::move(*bytes)};
}

}  // namespace

std::optional<std::string> served_key(const AssetTable& table, std::string_view uri) {
  if (!is_app_scheme(uri)) return std::nullopt;
  // This decompresses the body only to discard it, but that way a broken entry is passed over just
  // as in serve.
  auto found = resolve(table, requested_name(uri), nullptr);
  if (!found) return std::nullopt;
  return std::move(found->first);
}

bool is_app_scheme(std::string_view uri) {
  // The size test comes first so that reading the character after the scheme stays in range. The
  // colon test rejects longer schemes such as "panel:".
  return uri.size() > kScheme.size() && uri.starts_with(kScheme) && uri[kScheme.size()] == ':';
}

Result<SchemeResponse> serve(const AssetTable& table, std::string_view uri, const DiagnosticSink& diag) {
  const std::string name = requested_name(uri);
  auto found = resolve(table, name, &diag);
  if (!found) return Error::of(std::string(kNotFoundMessage));
  auto& [found_key, body] = *found;

  SchemeResponse response;
  const bool html = found_key.size() >= 5 && found_key.compare(found_key.size() - 5, 5, ".html") == 0;
  response.body = std::move(body);
  // Only HTML is repaired to valid UTF-8; other assets keep their exact bytes. This runs before
  // the type is chosen, so sniffing sees the body that is sent.
  if (html && !is_valid_utf8(response.body)) response.body = utf8_lossy(response.body);
  // The requested name is passed, not the key found: "about" served from "/about.html" has no
  // listed suffix and gets text/html from sniffing or the fallback.
  response.content_type = content_type_for(name, response.body);
  return response;
}

void stderr_sink(std::string_view line) { write_log_line(line); }

}  // namespace pane::assets
