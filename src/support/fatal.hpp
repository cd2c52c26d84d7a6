// Fatal start-up errors: one report line on standard error, then exit 101.
#pragma once

#include <string_view>

#include "support/result.hpp"

namespace pane {

inline constexpr int kFatalExitStatus = 101;

// Writes "thread 'main' failed at FILE:LINE:COLUMN: MESSAGE: DEBUG" and exits
// with status 101. The thread name is the one start-up runs on.
[[noreturn]] void fatal(std::string_view message, const Error& error, SourceLocation where = SourceLocation::current());

// The message for a step whose result held an error.
inline constexpr std::string_view kResultErrorMessage = "a start-up step returned an error";
inline constexpr std::string_view kRunErrorMessage = "error while running the application";
inline constexpr std::string_view kToolkitErrorMessage = "Failed to initialize gtk backend!";

}  // namespace pane
