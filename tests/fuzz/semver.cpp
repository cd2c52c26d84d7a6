// The SemVer parser, fed any text as the compiled-in version. A parsed
// version prints back to exactly the text it came from (the parser takes
// only the canonical form), parses again to an equal value, and holds only
// well-formed parts; two texts give equal versions only when they are the
// same text. A refused text gets a one-line description of a documented
// kind. The package version made from it agrees with the parse.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "config/package_values.hpp"
#include "support/semver.hpp"

namespace pane::fuzz {
namespace {

bool is_digits(std::string_view s) {
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

bool is_identifier(std::string_view s) {
  for (const char c : s) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    if (!ok) return false;
  }
  return !s.empty();
}

void check_version(std::string_view text, const SemVer& v) {
  const std::string printed = v.to_string();
  require(printed == text, "a parsed version prints as another text", printed);
  const auto again = parse_semver(printed);
  require(again.ok() && *again == v, "a printed version parses to another value", printed);
  for (const auto& id : v.pre) {
    require(is_identifier(id), "a pre-release identifier of other characters", id);
    require(!is_digits(id) || id.size() == 1 || id[0] != '0', "a numeric pre-release identifier with a leading zero",
            id);
  }
  for (const auto& id : v.build) require(is_identifier(id), "a build identifier of other characters", id);

  // Debian and RPM versions: "~" for the pre-release, refused when an
  // identifier holds a "-".
  const auto package = package_version(text);
  bool has_hyphen = false;
  for (const auto& ids : {v.pre, v.build}) {
    for (const auto& id : ids) has_hyphen = has_hyphen || id.find('-') != std::string::npos;
  }
  require(package.ok() != has_hyphen, "package version refused or taken against its rule", text);
  if (package.ok()) {
    std::string expected = printed;
    if (!v.pre.empty()) expected[expected.find('-')] = '~';
    require(*package == expected, "package version differs from the version", *package);
  }
}

void check_refusal(std::string_view text, std::string_view d) {
  require(one_printable_line(d) && d.find_first_of("\x7F") == std::string_view::npos,
          "a refusal description that is not one printable line", d);
  for (const char c : d) require(static_cast<unsigned char>(c) < 0x80, "a refusal description with raw input bytes");
  require(starts_with_any(
              d, {"unexpected end of input while parsing ", "unexpected end of input after ", "unexpected character '",
                  "invalid leading zero in ", "empty identifier segment in ", "value of "}),
          "an undocumented refusal", d);
  require(!package_version(text).ok(), "a package version from a text SemVer refuses", text);
}

}  // namespace
}  // namespace pane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pane;
  using namespace pane::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // One text, or two on either side of the first line break.
  const auto newline = input.find('\n');
  const std::string_view a = input.substr(0, newline);
  const auto va = parse_semver(a);
  if (va.ok())
    check_version(a, *va);
  else
    check_refusal(a, va.error().message);
  if (newline == std::string_view::npos) return 0;

  const std::string_view b = input.substr(newline + 1);
  const auto vb = parse_semver(b);
  if (vb.ok())
    check_version(b, *vb);
  else
    check_refusal(b, vb.error().message);
  if (va.ok() && vb.ok()) require((*va == *vb) == (a == b), "equal versions from different texts, or the reverse");
  return 0;
}
