// Errors cross component boundaries as values: a Result holds either the
// value or an Error, which says what went wrong (a kind for code that decides
// on it, a message that pages and the fatal report show) and where in the
// source it was made (for diagnostics only).
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace pane {

// A place in the source. libstdc++ offers std::source_location only to
// compilers with __builtin_source_location, which clang has from 15 on; the
// sanitizer and fuzzing builds use clang 14, so there the same facts come
// from the older builtins.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION(),
                                          std::uint_least32_t line = __builtin_LINE(),
                                          std::uint_least32_t column = __builtin_COLUMN()) noexcept {
    SourceLocation where;
    where.file_ = file;
    where.function_ = function;
    where.line_ = line;
    where.column_ = column;
    return where;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};
#endif

// A source file's name from src/ on ("src/bridge/request.cpp"), as it
// appears in the repository; other names whole.
inline std::string_view source_file_name(const SourceLocation& where) {
  std::string_view file = where.file_name();
  if (const auto pos = file.rfind("/src/"); pos != std::string_view::npos) file.remove_prefix(pos + 1);
  return file;
}

// What went wrong, for code that decides on it; people read `message`.
enum class ErrorKind {
  Other,
  // A name outside a fixed set (a module, command or query name); the
  // error's `subject` is the name.
  UnknownName,
  // The desktop's toolkit could not start (the application did not
  // register).
  Toolkit,
};

struct Error {
  ErrorKind kind = ErrorKind::Other;
  std::string message;   // what went wrong, e.g. `Io { code: 20, message: "Not a directory" }`; pages may see it
  std::string subject;   // what the kind is about; empty when nothing
  SourceLocation where;  // where the error was made; never shown to a page

  static Error of(std::string message, SourceLocation where = SourceLocation::current()) {
    return Error{ErrorKind::Other, std::move(message), {}, where};
  }
  static Error of(ErrorKind kind, std::string message, std::string subject = {},
                  SourceLocation where = SourceLocation::current()) {
    return Error{kind, std::move(message), std::move(subject), where};
  }

  // The error for diagnostics: the message and where the error was made,
  // "<message> (at src/bridge/request.cpp:120)". Never shown to a page.
  std::string diagnostic() const {
    std::string out = message;
    out += " (at ";
    out += source_file_name(where);
    out += ':';
    out += std::to_string(where.line());
    out += ')';
    return out;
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

// Propagation. A failed step returns its Error unchanged from the enclosing
// function, so the error still names the place where it was made:
//
//   PANE_TRY(colon());                          // a step whose value is not needed
//   PANE_TRY_VALUE(auto version, parse_semver(text));  // `version` is the value
//
// Macros, because returning from the caller is something no C++20 function
// can do, and GCC's statement expressions, the usual other way, are an
// extension that -Wpedantic refuses.
#define PANE_TRY_JOIN2(a, b) a##b
#define PANE_TRY_JOIN(a, b) PANE_TRY_JOIN2(a, b)
#define PANE_TRY_NAME PANE_TRY_JOIN(pane_try_, __LINE__)

#define PANE_TRY(expr)                                     \
  do {                                                     \
    if (auto pane_try_result = (expr); !pane_try_result) { \
      return std::move(pane_try_result).error();           \
    }                                                      \
  } while (false)

// `decl` is a declaration or a target to assign, so it cannot be put in
// parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define PANE_TRY_VALUE(decl, expr)                             \
  auto PANE_TRY_NAME = (expr);                                 \
  if (!PANE_TRY_NAME) return std::move(PANE_TRY_NAME).error(); \
  decl = std::move(PANE_TRY_NAME).value()
// NOLINTEND(bugprone-macro-parentheses)
