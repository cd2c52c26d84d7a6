// Fatal start-up errors: one report line on standard error, then exit 101.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

#include "support/result.hpp"

namespace pane {

inline constexpr int kFatalExitStatus = 101;

// Where fatal() was called from. libstdc++ offers std::source_location only
// to compilers with __builtin_source_location, which clang has from 15 on;
// the sanitizer and fuzzing builds use clang 14, so there the same facts come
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

// Writes "thread 'main' failed at FILE:LINE:COLUMN: MESSAGE: DEBUG" and exits
// with status 101. The thread name is the one start-up runs on.
[[noreturn]] void fatal(std::string_view message, const Error& error, SourceLocation where = SourceLocation::current());

// The message for a step whose result held an error.
inline constexpr std::string_view kResultErrorMessage = "a start-up step returned an error";
inline constexpr std::string_view kRunErrorMessage = "error while running the application";

}  // namespace pane
