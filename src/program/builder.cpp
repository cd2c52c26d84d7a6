#include "program/builder.hpp"

#include <array>
#include <cstdint>

#include "support/random.hpp"
#include "support/z85.hpp"

namespace pane::program {

Result<Builder> Builder::create_default() {
  std::array<std::uint8_t, 16> bytes{};
  PANE_TRY(os_random_bytes(bytes));
  Builder b;
  b.invoke_key_ = z85_encode(bytes);
  b.command_handler_ = [](const bridge::RequestContext&, bridge::Resolver resolver) {
    std::move(resolver).reject("not implemented");
  };
  b.setup_ = [] { return Result<void>(); };
  return b;
}

Builder& Builder::command_handler(bridge::CommandHandler handler) {
  command_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(std::function<Result<void>()> hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::on_page_load(bridge::PageLoadHook hook) {
  page_load_hooks_.push_back(std::move(hook));
  return *this;
}

}  // namespace pane::program
