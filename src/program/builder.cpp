/*
 * Starts a builder with a random key and default hooks; chained setters then change its parts
 * until they are handed over together.
 */
#include "program/builder.hpp"

#include <array>
#include <cstdint>

#include "support/random.hpp"
#include "support/z85.hpp"

namespace pane::program {

Result<Builder> Builder::create_default() {
  std::array<std::uint8_t, 16> bytes{};
  // A failed draw returns before a builder exists, so none carries the zeroed bytes.
  PANE_TRY(os_random_bytes(bytes));
  Builder b;
  b.parts_.invoke_key = z85_encode(bytes);
  b.parts_.command_handler = [](const bridge::RequestContext&, bridge::Resolver resolver) {
    std::move(resolver).reject("not implemented");
  };
  b.parts_.setup = [] { return Result<void>(); };
  return b;
}

Builder& Builder::command_handler(bridge::CommandHandler handler) {
  parts_.command_handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(std::function<Result<void>()> hook) {
  parts_.setup = std::move(hook);
  return *this;
}

Builder& Builder::on_page_load(bridge::PageLoadHook hook) {
  // Page load hooks add up in call order; the other setters replace.
  parts_.page_load_hooks.push_back(std::move(hook));
  return *this;
}

}  // namespace pane::program
