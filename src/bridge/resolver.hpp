// What a handler gets with a request: the request context, and a resolver
// that settles the page's promise exactly once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/window_handle.hpp"
#include "support/json.hpp"

namespace pane::bridge {

struct RequestContext {
  std::shared_ptr<WindowHandle> window;
  std::string cmd;
  Json payload;
};

// Success or failure, each with a JSON value.
struct Outcome {
  bool ok = true;
  Json value;
  static Outcome success(Json v) { return {true, std::move(v)}; }
  static Outcome failure(Json v) { return {false, std::move(v)}; }
};

// Move-only; each operation is callable on an rvalue only and consumes the
// resolver, so settling a request reads `std::move(resolver).respond(v)` and a
// second use is a use-after-move. A resolver dropped unused leaves the
// page's promise pending, as a handler that never answers does.
class Resolver {
 public:
  Resolver(std::shared_ptr<WindowHandle> window, std::uint64_t callback, std::uint64_t error)
      : window_(std::move(window)), process_(window_ ? window_->page_process() : 0), callback_(callback), error_(error) {}
  Resolver(Resolver&&) noexcept = default;
  Resolver& operator=(Resolver&&) noexcept = default;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  void respond(Json value) &&;
  void reject(std::string message) &&;
  void outcome(const Outcome& result) &&;

  std::uint64_t callback_id() const { return callback_; }
  std::uint64_t error_id() const { return error_; }

 private:
  std::shared_ptr<WindowHandle> window_;
  std::uint64_t process_;  // the web process of the page that asked
  std::uint64_t callback_;
  std::uint64_t error_;
};

}  // namespace pane::bridge
