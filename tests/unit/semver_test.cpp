/*
 * Holds the version parser to two tables: texts that must parse into given parts and be written
 * back unchanged, and texts that must fail with an exact message. Each table is walked by one
 * loop, so a further case is one more row. The messages name the part being read, so the second
 * table also shows how far the parser got before it stopped. The last test builds its values by
 * hand and so checks the writer without the parser.
 */
#include "support/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pane {
namespace {

using Ids = std::vector<std::string>;

TEST(SemVer, ParsesValidVersionsIntoTheirParts) {
  // Identifiers are kept as text, even those made of digits, so build metadata such as "001" keeps
  // its zeros and can be written back as it was. The three leading numbers go up to
  // 18446744073709551615, the largest 64-bit value.
  const struct {
    std::string_view text;
    SemVer expected;
  } cases[] = {
      {"1.0.9", {1, 0, 9, {}, {}}},
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"10.20.30", {10, 20, 30, {}, {}}},
      {"1.0.0-alpha", {1, 0, 0, Ids{"alpha"}, {}}},
      {"1.0.0-alpha.1+001", {1, 0, 0, Ids{"alpha", "1"}, Ids{"001"}}},
      {"1.0.0-0.3.7", {1, 0, 0, Ids{"0", "3", "7"}, {}}},
      {"1.0.0-x.7.z.92", {1, 0, 0, Ids{"x", "7", "z", "92"}, {}}},
      {"1.0.0-x-y-z.--", {1, 0, 0, Ids{"x-y-z", "--"}, {}}},
      {"1.0.0-0alpha.01a", {1, 0, 0, Ids{"0alpha", "01a"}, {}}},  // alphanumeric: zeros fine
      {"1.0.0+20130313144700", {1, 0, 0, {}, Ids{"20130313144700"}}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, Ids{"beta"}, Ids{"exp", "sha", "5114f85"}}},
      {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, {}, Ids{"21AF26D3----117B344092BD"}}},
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, {}, {}}},
      {"0.18446744073709551615.18446744073709551615", {0, 18446744073709551615u, 18446744073709551615u, {}, {}}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_semver(c.text);
    // The message is put together only when the check fails, so error() is not asked of a good
    // result, and value() below is reached only after success.
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(parsed.value(), c.expected) << c.text;
    EXPECT_EQ(parsed.value().to_string(), c.text);
  }
}

TEST(SemVer, RejectsInvalidVersionsWithADescription) {
  // "While parsing" means that nothing usable of the part was read yet, and "after" means that the
  // part was complete: "1." stops while parsing the minor number, "1.0" after it. A character that
  // cannot be printed is shown as its first byte in hex, so C3 A9 is reported as \xc3. The
  // overflow row is one above the largest 64-bit value.
  const struct {
    std::string_view text;
    std::string_view debug;
  } cases[] = {
      {"", "unexpected end of input while parsing major version number"},
      {"1", "unexpected end of input after major version number"},
      {"1.", "unexpected end of input while parsing minor version number"},
      {"1.0", "unexpected end of input after minor version number"},
      {"1.0.", "unexpected end of input while parsing patch version number"},
      {"1.0.9.1", "unexpected character '.' after patch version number"},
      {"1.0.0x", "unexpected character 'x' after patch version number"},
      {"01.0.0", "invalid leading zero in major version number"},
      {"1.00.0", "invalid leading zero in minor version number"},
      {"1.0.00", "invalid leading zero in patch version number"},
      {"1.0.0-", "unexpected end of input while parsing pre-release version"},
      {"1.0.0-01", "invalid leading zero in pre-release version identifier"},
      {"1.0.0-alpha.00", "invalid leading zero in pre-release version identifier"},
      {"1.0.0-a..b", "empty identifier segment in pre-release version"},
      {"1.0.0-a.", "unexpected end of input while parsing pre-release version"},
      {"1.0.0-+b", "empty identifier segment in pre-release version"},
      {"1.0.0-a_b", "unexpected character '_' after pre-release version"},
      {"1.0.0+", "unexpected end of input while parsing build metadata"},
      {"1.0.0+a..b", "empty identifier segment in build metadata"},
      {"1.0.0+a+b", "unexpected character '+' after build metadata"},
      {"1.0.0-\xC3\xA9", "unexpected character '\\xc3' while parsing pre-release version"},
      {"v1.0.0", "unexpected character 'v' while parsing major version number"},
      {" 1.0.0", "unexpected character ' ' while parsing major version number"},
      {"1.0.0 ", "unexpected character ' ' after patch version number"},
      {"1.0.0\n", "unexpected character '\\x0a' after patch version number"},
      {"1 .0.0", "unexpected character ' ' after major version number"},
      {"-1.0.0", "unexpected character '-' while parsing major version number"},
      {"18446744073709551616.0.0", "value of major version number does not fit in 64 bits"},
      {"1.0.99999999999999999999", "value of patch version number does not fit in 64 bits"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_semver(c.text);
    // The quotes make an empty text, or a blank at either end, visible in the failure message.
    ASSERT_FALSE(parsed.ok()) << '"' << c.text << '"';
    EXPECT_EQ(parsed.error().message, c.debug) << '"' << c.text << '"';
  }
}

TEST(SemVer, ToStringWritesPreReleaseBeforeBuildMetadata) {
  const SemVer v{2, 3, 4, Ids{"rc", "1"}, Ids{"linux", "x86-64"}};
  EXPECT_EQ(v.to_string(), "2.3.4-rc.1+linux.x86-64");
  // With both lists empty, neither "-" nor "+" is written.
  EXPECT_EQ(SemVer{}.to_string(), "0.0.0");
}

}  // namespace
}  // namespace pane
