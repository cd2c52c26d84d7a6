#include "config/package_values.hpp"

#include <algorithm>
#include <optional>
#include <sstream>
#include <utility>
#include <variant>
#include <vector>

#include "support/semver.hpp"

namespace pane {
namespace {

bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_alnum(char c) { return is_lower_alnum(c) || (c >= 'A' && c <= 'Z'); }

// Debian's rule for package names, which RPM accepts too: lower-case letters,
// digits, "+", "-" and ".", at least two characters, starting alphanumeric.
Result<void> check_package_name(std::string_view name) {
  bool ok = name.size() >= 2 && is_lower_alnum(name.front());
  for (char c : name) ok = ok && (is_lower_alnum(c) || c == '+' || c == '-' || c == '.');
  if (!ok) {
    return Error::of("product name `" + std::string(name) +
                     "` is not a package name: lower-case letters, digits, '+', '-' and '.', "
                     "at least two characters, starting with a letter or digit");
  }
  return {};
}

// The body of a CMake quoted argument: backslash, quote and dollar are
// escaped, and line breaks are written as escapes so that every value stays
// on its own line.
void append_escaped(std::string& out, std::string_view s, bool list_element) {
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '$': out += "\\$"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // "\;" keeps a semicolon inside one element of a CMake list.
      case ';': out += list_element ? "\\;" : ";"; break;
      default: out += c;
    }
  }
}

std::string cmake_quoted(std::string_view s) {
  std::string out = "\"";
  append_escaped(out, s, false);
  return out + "\"";
}

// A CMake list: the elements joined by ";".
std::string cmake_list(const std::vector<std::string>& items) {
  std::string out = "\"";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ';';
    append_escaped(out, items[i], true);
  }
  return out + "\"";
}

const char* format_name(PackageFormat f) {
  switch (f) {
    case PackageFormat::Deb: return "deb";
    case PackageFormat::Rpm: return "rpm";
    case PackageFormat::AppImage: return "appimage";
    case PackageFormat::Msi: return "msi";
    case PackageFormat::Nsis: return "nsis";
    case PackageFormat::App: return "app";
    case PackageFormat::Dmg: return "dmg";
    case PackageFormat::Updater: return "updater";
  }
  return "unknown";
}

// The formats of `targets` that this machine's package step builds: Debian
// and RPM. "All formats" means every format the step offers here.
std::vector<std::string> linux_formats(const BundleTargets& targets) {
  std::vector<PackageFormat> wanted;
  if (std::holds_alternative<AllTargets>(targets)) {
    wanted = {PackageFormat::Deb, PackageFormat::Rpm};
  } else if (const auto* list = std::get_if<std::vector<PackageFormat>>(&targets)) {
    wanted = *list;
  } else {
    wanted = {std::get<PackageFormat>(targets)};
  }
  std::vector<std::string> out;
  for (auto f : {PackageFormat::Deb, PackageFormat::Rpm}) {
    for (auto w : wanted) {
      if (w == f) {
        out.emplace_back(format_name(f));
        break;
      }
    }
  }
  return out;
}

// Options of the record that would put more into a package than the package
// step installs. Refusing them keeps a package from silently lacking a file.
Result<void> check_supported(const BundleSettings& b) {
  if (b.resources) return Error::of("bundle.resources is set, but the package step installs no extra resources");
  if (b.external_binaries && !b.external_binaries->empty()) {
    return Error::of("bundle.external_binaries is set, but the package step installs no extra executables");
  }
  if (!b.debian.files.empty())
    return Error::of("bundle.debian.files is set, but the package step places no extra files");
  if (!b.rpm.files.empty()) return Error::of("bundle.rpm.files is set, but the package step places no extra files");
  // Both packages are made from one installed tree, so one desktop entry
  // template serves both.
  if (b.debian.desktop_template && b.rpm.desktop_template && *b.debian.desktop_template != *b.rpm.desktop_template) {
    return Error::of(
        "bundle.debian.desktop_template and bundle.rpm.desktop_template differ; both packages "
        "share one desktop entry");
  }
  return {};
}

}  // namespace

// The identifier names the desktop entry, the icons and the AppStream
// component, so it must be a reverse-domain name that is also a valid D-Bus
// name: two or more dot-separated parts of letters, digits, '_' and '-', none
// empty and none starting with a digit.
Result<void> check_identifier(std::string_view id) {
  std::size_t parts = 0;
  std::size_t start = 0;
  bool ok = !id.empty() && id.size() <= 255;
  while (ok) {
    const std::size_t end = std::min(id.find('.', start), id.size());
    const std::string_view part = id.substr(start, end - start);
    ok = !part.empty() && !(part.front() >= '0' && part.front() <= '9');
    for (char c : part) ok = ok && (is_alnum(c) || c == '_' || c == '-');
    ++parts;
    if (end == id.size()) break;
    start = end + 1;
  }
  if (!ok || parts < 2) {
    return Error::of("identifier `" + std::string(id) +
                     "` is not a reverse-domain name: two or more dot-separated parts of letters, "
                     "digits, '_' and '-', none empty and none starting with a digit");
  }
  return {};
}

// The version as Debian and RPM write it. A SemVer pre-release sorts before
// its release; in both formats "~" does that, so "1.0.0-rc.1" becomes
// "1.0.0~rc.1". Between two pre-releases of one release the package tools
// use their own comparison, which agrees with SemVer for the usual forms
// (alpha < beta < rc, rc.1 < rc.2) but not for every pair: SemVer puts
// "rc.1" before "rcx" and "a.1" before "a1", dpkg the other way round. So
// ship pre-releases whose identifiers compare alike under both rules.
// Build metadata keeps its "+". Neither format allows "-" in a
// version without a revision, so an identifier that holds one is refused
// rather than rewritten into something that might sort differently.
Result<std::string> package_version(std::string_view text) {
  auto parsed = parse_semver(text);
  if (!parsed) return Error::of("version `" + std::string(text) + "`: " + parsed.error().message);
  const SemVer& v = parsed.value();
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  auto append = [&out](char lead, const std::vector<std::string>& ids) -> Result<void> {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i].find('-') != std::string::npos) {
        return Error::of("version identifier `" + ids[i] + "` holds a '-', which Debian and RPM versions cannot carry");
      }
      out += i == 0 ? lead : '.';
      out += ids[i];
    }
    return {};
  };
  PANE_TRY(append('~', v.pre));
  PANE_TRY(append('+', v.build));
  return out;
}

namespace {

// rpmbuild takes letters, digits, '.', '_', '+' and '~' in a release; a '-'
// would split the version-release pair.
Result<void> check_release(const std::string& release) {
  const bool ok = !release.empty() && std::all_of(release.begin(), release.end(), [](char c) {
    return is_alnum(c) || c == '.' || c == '_' || c == '+' || c == '~';
  });
  if (!ok) return Error::of("RPM release `" + release + "` must be letters, digits, '.', '_', '+' and '~'");
  return {};
}

// The name people see: the main window's title, which is also what the
// window manager shows for the running program.
std::string display_name(const AppConfig& config) {
  if (!config.application.windows.empty() && !config.application.windows.front().title.empty()) {
    return config.application.windows.front().title;
  }
  return *config.package.product_name;
}

// The values as CMake `set` lines, from a record that passed the checks.
std::string cmake_values(const AppConfig& config, const std::string& package_version) {
  const PackageSettings& package = config.package;
  const BundleSettings& b = config.application.bundle;
  std::ostringstream out;
  auto set = [&out](std::string_view name, const std::string& value) {
    out << "set(PANE_PKG_" << name << ' ' << value << ")\n";
  };
  auto opt = [](const std::optional<std::string>& v) { return cmake_quoted(v.value_or("")); };
  auto opt_list = [](const std::optional<std::vector<std::string>>& v) {
    return cmake_list(v.value_or(std::vector<std::string>{}));
  };

  out << "# Packaging values of the configuration record, written by pane-package-info.\n"
         "# Absent values are empty strings. Do not edit: change the record instead.\n";
  set("ACTIVE", b.active ? "ON" : "OFF");
  set("FORMATS", cmake_list(linux_formats(b.targets)));
  set("NAME", cmake_quoted(*package.product_name));
  set("VERSION", cmake_quoted(*package.version));
  set("PACKAGE_VERSION", cmake_quoted(package_version));
  set("DISPLAY_NAME", cmake_quoted(display_name(config)));
  set("IDENTIFIER", cmake_quoted(b.identifier));
  set("PUBLISHER", opt(b.publisher));
  set("ICONS", cmake_list(b.icons));
  set("LEGAL_NOTICE", opt(b.legal_notice));
  set("CATEGORY", opt(b.category));
  set("SHORT_DESCRIPTION", opt(b.short_description));
  set("LONG_DESCRIPTION", opt(b.long_description));
  set("DEB_DEPENDS", opt_list(b.debian.depends));
  set("DEB_RECOMMENDS", opt_list(b.debian.recommends));
  set("DEB_PROVIDES", opt_list(b.debian.provides));
  set("DEB_CONFLICTS", opt_list(b.debian.conflicts));
  set("DEB_SECTION", opt(b.debian.section));
  set("DEB_PRIORITY", opt(b.debian.priority));
  set("DEB_CHANGELOG", opt(b.debian.changelog));
  set("DESKTOP_TEMPLATE", b.debian.desktop_template ? opt(b.debian.desktop_template) : opt(b.rpm.desktop_template));
  set("RPM_RELEASE", cmake_quoted(b.rpm.release));
  set("RPM_EPOCH", cmake_quoted(std::to_string(b.rpm.epoch)));
  set("RPM_DEPENDS", opt_list(b.rpm.depends));
  set("RPM_PROVIDES", opt_list(b.rpm.provides));
  set("RPM_CONFLICTS", opt_list(b.rpm.conflicts));
  set("RPM_OBSOLETES", opt_list(b.rpm.obsoletes));
  set("RPM_LICENSE", opt(b.rpm.license));
  return out.str();
}

}  // namespace

Result<std::string> package_values(const AppConfig& config) {
  const PackageSettings& package = config.package;
  const BundleSettings& b = config.application.bundle;

  if (!package.product_name) return Error::of("the record has no product name");
  if (!package.version) return Error::of("the record has no version");
  PANE_TRY(check_package_name(*package.product_name));
  PANE_TRY(check_identifier(b.identifier));
  PANE_TRY(check_supported(b));
  PANE_TRY_VALUE(const std::string version, package_version(*package.version));
  PANE_TRY(check_release(b.rpm.release));
  return cmake_values(config, version);
}

}  // namespace pane
