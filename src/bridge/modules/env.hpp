// What the built-in modules read while they run: the product's name and
// version for App, the link pattern and command scopes for Shell, and the
// windows for Window and Event. Built once at start-up; read-only after.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <glib.h>

#include "config/app_config.hpp"
#include "runtime/gobject.hpp"
#include "support/result.hpp"
#include "support/semver.hpp"

namespace pane::bridge {

struct ProductInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
};

// A compiled regular expression, shared read-only between threads (GRegex
// matching is thread-safe).
class Regex {
 public:
  static Result<std::shared_ptr<const Regex>> compile(std::string_view pattern);
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  // Searches `text`; the pattern anchors itself where it wants to.
  bool search(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

 private:
  Regex(runtime::RegexRef regex, std::string pattern) : regex_(std::move(regex)), pattern_(std::move(pattern)) {}
  runtime::RegexRef regex_;
  std::string pattern_;
};

// The Shell module's scope: what `open` may open and which commands run.
struct ShellScope {
  std::shared_ptr<const Regex> open_pattern;  // null: every target passes
  std::map<std::string, ShellAllowedCommand> command_scopes;
};

class WindowSet;

// The version of the Pane layer itself, as the App module's `getPaneVersion`
// reports it. It changes with this layer, not with the product built on it.
inline constexpr std::string_view kPaneVersion = "0.1.0";

struct ModuleEnv {
  const ProductInfo* product = nullptr;
  const ShellScope* shell_scope = nullptr;
  const WindowSet* windows = nullptr;
};

}  // namespace pane::bridge
