// The packaging values of the configuration record, as the package step
// reads them: checked against the rules of the Debian and RPM formats and
// written as CMake commands (`set(PANE_PKG_... "...")`, one a line). Values
// the record leaves absent are written as empty strings.
#pragma once

#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "support/result.hpp"

namespace pane {

// The CMake text, or why the record cannot be packaged: a value that breaks
// a package format's rules, or an option that would put more into a package
// than the package step installs (refused so that nothing is silently left
// out).
Result<std::string> package_values(const AppConfig& config);

// The version as Debian and RPM write it: "1.0.0-rc.1+7" becomes
// "1.0.0~rc.1+7", so that a pre-release sorts before its release.
Result<std::string> package_version(std::string_view semver);

// A reverse-domain identifier that is also a valid D-Bus name: two or more
// dot-separated parts of letters, digits, '_' and '-', none empty and none
// starting with a digit.
Result<void> check_identifier(std::string_view identifier);

}  // namespace pane
