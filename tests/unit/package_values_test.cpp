/*
 * Tests the step that turns an application record into CMake `set(PANE_PKG_…)` lines for the
 * package build. A test copies the built-in record, changes a field or two, renders it, and looks
 * the parsed lines up by name, so their order does not matter. Version and identifier rules are
 * also tried directly, through package_version and check_identifier. A record that must be refused
 * is judged by a fragment of its error message.
 */
#include "config/package_values.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace pane {
namespace {

// The `set(PANE_PKG_X "value")` lines as a map from X to the raw quoted text.
std::map<std::string, std::string> parse(const std::string& text) {
  std::map<std::string, std::string> values;
  // The greedy `.*` runs to the last `)` of the line, so a value with parentheses of its own, such
  // as "libfoo (>= 1\;2);bar", is kept whole. Lines of another form are skipped.
  static const std::regex line(R"re(^set\(PANE_PKG_([A-Z_]+) (.*)\)$)re");
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    std::smatch m;
    if (std::regex_match(l, m, line)) values[m[1]] = m[2];
  }
  return values;
}

// Returns a copy, so a test may change its fields without affecting another test or case.
AppConfig record() { return *make_app_config().value(); }

// A record that is refused marks the test as failed and gives an empty map; a later at() then
// throws instead of comparing against a made-up value.
std::map<std::string, std::string> values_of(const AppConfig& config) {
  auto text = package_values(config);
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().message);
  return text.ok() ? parse(text.value()) : std::map<std::string, std::string>{};
}

// The identifier names the desktop entry, icons and data directory; it must
// not leak into any other package value.
TEST(PackageValues, IdentifierChangesOnlyTheIdentifier) {
  auto changed = record();
  changed.application.bundle.identifier = "org.example.Other_app";
  auto a = values_of(record());
  auto b = values_of(changed);
  EXPECT_EQ(b.at("IDENTIFIER"), R"("org.example.Other_app")");
  // With the one expected difference removed from both maps, equality covers the names as well as
  // the values of all that remains.
  a.erase("IDENTIFIER");
  b.erase("IDENTIFIER");
  EXPECT_EQ(a, b);
}

TEST(PackageValues, SpecialCharactersStayInsideOneCMakeArgument) {
  auto config = record();
  // The input holds a real line break and one backslash; the output must hold `\n` as two
  // characters and a doubled backslash. A raw line break would split the set() line, and an
  // unescaped `${VAR}` would be expanded by CMake.
  config.application.bundle.long_description = "a \"quoted\" ${VAR}\\path;\nsecond line";
  config.application.bundle.debian.depends = std::vector<std::string>{"libfoo (>= 1;2)", "bar"};
  const auto v = values_of(config);
  EXPECT_EQ(v.at("LONG_DESCRIPTION"), R"("a \"quoted\" \${VAR}\\path;\nsecond line")");
  // A list element keeps its own ";" escaped; elements are joined by ";".
  EXPECT_EQ(v.at("DEB_DEPENDS"), R"("libfoo (>= 1\;2);bar")");
}

TEST(PackageValues, VersionsBecomeDebianAndRpmVersions) {
  const struct {
    const char* semver;
    const char* package;
  } cases[] = {
      {"1.0.9", "1.0.9"},           {"2.0.0-rc.1", "2.0.0~rc.1"},  // "~" sorts a pre-release before its release
      {"2.0.0-beta", "2.0.0~beta"}, {"1.2.3+build.7", "1.2.3+build.7"}, {"1.2.3-alpha.2+exp", "1.2.3~alpha.2+exp"},
  };
  for (const auto& c : cases) {
    auto v = package_version(c.semver);
    ASSERT_TRUE(v.ok()) << c.semver << ": " << v.error().message;
    EXPECT_EQ(v.value(), c.package) << c.semver;
  }
  // A hyphen inside the pre-release or the build part is refused although semver allows it: RPM
  // does not accept `-` in a version.
  for (const char* bad : {"1.0", "v1.0.9", "1.0.0-x-y", "1.0.0+a-b", ""}) {
    EXPECT_FALSE(package_version(bad).ok()) << bad;
  }
}

TEST(PackageValues, IdentifierMustBeAReverseDomainDBusName) {
  for (const char* good : {"co.veltora.nimbex", "org.example.App_2", "com.my-company.tool"}) {
    EXPECT_TRUE(check_identifier(good).ok()) << good;
  }
  // These cover a missing, leading or trailing element, a name without a dot, an element that
  // starts with a digit, and characters outside ASCII letters, digits, `_` and `-`.
  for (const char* bad : {"", "nimbex", "co..nimbex", ".co.nimbex", "co.nimbex.", "co.2nimbex", "co.veltora nimbex",
                          "co/veltora.nimbex", "co.veltora.nimbéx"}) {
    EXPECT_FALSE(check_identifier(bad).ok()) << bad;
  }
}

// A record the package step cannot honour fails, with a reason, instead of
// giving packages that silently lack something.
TEST(PackageValues, RefusesWhatThePackageStepCannotHonour) {
  const struct {
    const char* what;
    std::function<void(AppConfig&)> change;
    const char* reason;
  } cases[] = {
      {"upper-case product name", [](AppConfig& c) { c.package.product_name = "Zudedidovavaz"; }, "product name"},
      {"no product name", [](AppConfig& c) { c.package.product_name.reset(); }, "no product name"},
      {"no version", [](AppConfig& c) { c.package.version.reset(); }, "no version"},
      {"broken version", [](AppConfig& c) { c.package.version = "1.0"; }, "version `1.0`"},
      {"bad identifier", [](AppConfig& c) { c.application.bundle.identifier = "nimbex"; }, "identifier"},
      {"release with '-'", [](AppConfig& c) { c.application.bundle.rpm.release = "1-2"; }, "RPM release"},
      {"empty release", [](AppConfig& c) { c.application.bundle.rpm.release = ""; }, "RPM release"},
      {"resources", [](AppConfig& c) { c.application.bundle.resources = std::vector<std::string>{"a"}; },
       "bundle.resources"},
      {"external binaries",
       [](AppConfig& c) { c.application.bundle.external_binaries = std::vector<std::string>{"bin/x"}; },
       "bundle.external_binaries"},
      {"extra Debian files", [](AppConfig& c) { c.application.bundle.debian.files["/usr/x"] = "x"; },
       "bundle.debian.files"},
      {"two desktop templates",
       [](AppConfig& c) {
         c.application.bundle.debian.desktop_template = "a.desktop";
         c.application.bundle.rpm.desktop_template = "b.desktop";
       },
       "desktop_template"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh record, so the refusal can come only from its own change.
    auto config = record();
    c.change(config);
    auto text = package_values(config);
    ASSERT_FALSE(text.ok()) << c.what;
    EXPECT_NE(text.error().message.find(c.reason), std::string::npos) << c.what << ": " << text.error().message;
  }
}

TEST(PackageValues, FormatsFollowTheRecordsTargets) {
  auto config = record();
  config.application.bundle.targets = PackageFormat::Rpm;
  EXPECT_EQ(values_of(config).at("FORMATS"), R"("rpm")");
  // Formats other than deb and rpm drop out of the list: Dmg with Deb gives "deb", and Msi alone
  // gives an empty string, not an error.
  config.application.bundle.targets = std::vector<PackageFormat>{PackageFormat::Dmg, PackageFormat::Deb};
  EXPECT_EQ(values_of(config).at("FORMATS"), R"("deb")");
  config.application.bundle.targets = std::vector<PackageFormat>{PackageFormat::Msi};
  EXPECT_EQ(values_of(config).at("FORMATS"), R"("")");
  config.application.bundle.active = false;
  // ACTIVE is written as a bare CMake word, so the raw text has no quotes, unlike the other values
  // compared here.
  EXPECT_EQ(values_of(config).at("ACTIVE"), "OFF");
}

}  // namespace
}  // namespace pane
