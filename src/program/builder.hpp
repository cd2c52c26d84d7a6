// The application builder: the invoke key and the program's hooks, gathered
// before the run operation (app/run.hpp) turns them into a running
// application.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/handle.hpp"
#include "support/result.hpp"

namespace pane::program {

// What a builder gathered, handed over whole to the run operation.
struct BuilderParts {
  std::string invoke_key;
  bridge::CommandHandler command_handler;
  std::function<Result<void>()> setup;
  std::vector<bridge::PageLoadHook> page_load_hooks;
};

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

  const std::string& invoke_key() const { return parts_.invoke_key; }

  // Takes the builder apart, when the application starts.
  BuilderParts into_parts() && { return std::move(parts_); }

 private:
  Builder() = default;
  BuilderParts parts_;
};

}  // namespace pane::program
