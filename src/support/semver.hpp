// Semantic Versioning 2.0.0 (https://semver.org): the product version is a
// compiled-in string that start-up parses, and a malformed one is fatal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace pane {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers, in order
  std::vector<std::string> build;  // build-metadata identifiers, in order

  // The canonical text: "1.0.0-alpha.1+001". Parsing it gives back an equal
  // value.
  std::string to_string() const;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses the whole of `text` as a SemVer 2.0.0 version. Nothing is trimmed
// or tolerated: no leading "v", no white space, no trailing characters. The
// error's debug description names the part where parsing stopped.
Result<SemVer> parse_semver(std::string_view text);

}  // namespace pane
