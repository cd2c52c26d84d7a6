// Errors that cross component boundaries travel as values: a short message
// for people and a debug description for the fatal report and diagnostics.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace pane {

// What went wrong, for code that decides on it; people read `debug`.
enum class ErrorKind {
  Other,
  // A name outside a fixed set (a module, command or query name); the
  // error's `subject` is the name.
  UnknownName,
};

struct Error {
  ErrorKind kind = ErrorKind::Other;
  std::string debug;    // debug description, e.g. `Io { code: 20, message: "Not a directory" }`
  std::string subject;  // what the kind is about; empty when nothing

  static Error of(std::string debug) { return Error{ErrorKind::Other, std::move(debug), {}}; }
  static Error of(ErrorKind kind, std::string debug, std::string subject = {}) {
    return Error{kind, std::move(debug), std::move(subject)};
  }
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return std::get<0>(v_); }

  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return ok(); }
  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace pane
