// The app URL scheme's path from URI to (asset key, content type), over a
// small table made by the asset generator. Every URI is answered from an
// entry of the table (the table has "/index.html", so nothing fails); the
// entry is the requested name's own when the table has it, else the first
// fallback present, announced by exactly one line. The content type comes
// from the sniffer or the suffix table, never from anywhere else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/scheme.hpp"
#include "assets/sniff.hpp"
#include "assets/table.hpp"
#include "check.hpp"
#include "support/log_text.hpp"
#include "support/text.hpp"

namespace pane::fuzz {
namespace {

struct Fixture {
  std::shared_ptr<const assets::AssetTable> table = assets::embedded_table();
  std::map<std::string, std::string> key_of_body;
  std::set<std::string> keys;

  Fixture() {
    for (const auto& entry : table->entries) {
      auto body = table->get(entry.key);
      require(body.has_value(), "an entry of the fuzz table does not decompress", entry.key);
      require(key_of_body.emplace(*body, std::string(entry.key)).second, "two entries share a body", entry.key);
      keys.emplace(entry.key);
    }
    require(keys.count("/index.html") == 1, "the fuzz table lacks /index.html");
  }
};

std::string key_for(const std::string& name) { return name.starts_with('/') ? name : "/" + name; }

constexpr std::string_view kSuffixTypes[] = {
    "application/octet-stream",
    "text/css",
    "text/csv",
    "text/html",
    "image/vnd.microsoft.icon",
    "text/javascript",
    "application/json",
    "application/ld+json",
    "video/mp4",
    "application/rtf",
    "image/svg+xml",
    "text/plain",
};

}  // namespace
}  // namespace pane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pane;
  using namespace pane::fuzz;
  static const Fixture fixture;
  const std::string_view uri(reinterpret_cast<const char*>(data), size);

  const std::string name = assets::requested_name(uri);
  // "%00" decodes to a NUL, which is UTF-8 but which the validator refuses.
  std::string without_nul = name;
  std::replace(without_nul.begin(), without_nul.end(), '\0', ' ');
  require(is_valid_utf8(without_nul), "the requested name is not UTF-8", name);
  std::string_view before_query = uri.substr(0, uri.find_first_of("?#"));
  if (!before_query.starts_with(kBaseUrl) || before_query.size() == kBaseUrl.size()) {
    require(name == "index.html", "a URI outside pane://localhost asks for a name", name);
  }

  std::vector<std::string> lines;
  const auto served = assets::serve(*fixture.table, uri, [&](std::string_view l) { lines.emplace_back(l); });
  require(served.ok(), "a table with /index.html fails a request", served.ok() ? "" : served.error().message);

  const auto found = fixture.key_of_body.find(served->body);
  require(found != fixture.key_of_body.end(), "the body is no entry of the table");
  const std::string& key = found->second;

  const std::string own = key_for(name);
  if (fixture.keys.count(own)) {
    require(key == own, "the name's own entry is in the table but another was served", key);
    require(lines.empty(), "a found asset announced a fallback", lines.empty() ? "" : lines[0]);
  } else {
    require(lines.size() == 1, "a missed asset is not announced by exactly one line");
    // The name is the page's: the line shows it with control characters escaped.
    const std::string shown = pane::log_text(name);
    require(lines[0] == "Asset `" + shown + "` not found; fallback to " + shown + ".html", "fallback line", lines[0]);
    for (unsigned char c : lines[0]) require(c >= 0x20 && c != 0x7f, "a raw control character in the line", lines[0]);
    std::string first_present = "/index.html";
    for (const std::string& k : {key_for(name + ".html"), key_for(name + "/index.html")}) {
      if (fixture.keys.count(k)) {
        first_present = k;
        break;
      }
    }
    require(key == first_present, "the fallbacks were not tried in order", key);
  }

  const std::string& type = served->content_type;
  if (name.ends_with(".svg")) {
    require(type == "image/svg+xml", "an .svg name was not labelled as SVG", type);
    return 0;
  }
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(served->body.data()), served->body.size());
  const auto sniffed = assets::sniff_content_type(bytes);
  if (sniffed && *sniffed != "text/plain") {
    require(type == *sniffed, "a recognised body was labelled otherwise", type);
  } else {
    bool known = false;
    for (const auto t : kSuffixTypes) known = known || t == type;
    require(known, "a content type outside the suffix table", type);
  }
  return 0;
}
