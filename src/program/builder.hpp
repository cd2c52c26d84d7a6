// The application builder: the invoke key and the program's hooks, gathered
// before the run operation (app/run.hpp) turns them into a running
// application.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bridge/handle.hpp"
#include "support/result.hpp"

namespace pane::app {
struct Runner;  // takes the builder's parts apart when the application starts
}  // namespace pane::app

namespace pane::program {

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
  friend struct app::Runner;
  Builder() = default;
  std::string invoke_key_;
  bridge::CommandHandler command_handler_;
  std::function<Result<void>()> setup_;
  std::vector<bridge::PageLoadHook> page_load_hooks_;
};

}  // namespace pane::program
