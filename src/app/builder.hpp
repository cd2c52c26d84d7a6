// The application builder and the run operation: the shell layer that turns
// the application context into a running GTK application.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "bridge/handle.hpp"
#include "support/result.hpp"

namespace pane::app {

class Builder {
 public:
  // Draws the per-process invoke key (16 random bytes, Z85). The default
  // command handler answers "not implemented"; install the program's own
  // before running.
  static Result<Builder> create_default();

  // Replaces (and destroys) the previous command handler.
  Builder& command_handler(bridge::CommandHandler handler);
  Builder& setup(std::function<Result<void>()> hook);
  Builder& on_page_load(bridge::PageLoadHook hook);

  const std::string& invoke_key() const { return invoke_key_; }

 private:
  friend struct Runner;
  Builder() = default;
  std::string invoke_key_;
  bridge::CommandHandler command_handler_;
  std::function<Result<void>()> setup_;
  std::vector<bridge::PageLoadHook> page_load_hooks_;
};

// A failed run: the message for the fatal report and the error.
struct RunFailure {
  std::string message;
  Error error;
};

// Runs the application. On success it never returns: the process exits from
// inside the event loop (status 0 when the last window closed). A failure
// before the loop runs is returned; a lost main context exits with 1.
RunFailure run(Builder builder, AppContext context);

// The environment switch that allows WebDriver automation.
inline constexpr const char* kAutomationVariable = "PANE_AUTOMATION";

}  // namespace pane::app
