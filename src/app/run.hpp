// The run operation: the shell layer that turns the builder and the
// application context into a running GTK application.
#pragma once

#include <string>

#include "program/builder.hpp"
#include "program/context.hpp"
#include "support/result.hpp"

namespace pane::app {

// A failed run: the message for the fatal report and the error.
struct RunFailure {
  std::string message;
  Error error;
};

// Runs the application. On success it never returns: the process exits from
// inside the event loop (status 0 when the last window closed). A failure
// before the loop runs is returned; a lost main context exits with 1.
RunFailure run(program::Builder builder, program::AppContext context);

// The environment switch that allows WebDriver automation.
inline constexpr const char* kAutomationVariable = "PANE_AUTOMATION";

}  // namespace pane::app
