// The run operation: the shell layer that turns the builder and the
// application context into a running GTK application.
#pragma once

#include <string_view>

#include "program/builder.hpp"
#include "program/context.hpp"
#include "support/fatal.hpp"
#include "support/result.hpp"

namespace pane::app {

// Runs the application. On success it never returns: the process exits from
// inside the event loop (status 0 when the last window closed). A failure
// before the loop runs is returned; a lost main context exits with 1.
Error run(program::Builder builder, program::AppContext context);

// The fatal report's message for a failed run: the toolkit's own words when
// it could not start.
inline std::string_view run_failure_message(const Error& error) {
  return error.kind == ErrorKind::Toolkit ? kToolkitErrorMessage : kRunErrorMessage;
}

// The environment switch that allows WebDriver automation.
inline constexpr const char* kAutomationVariable = "PANE_AUTOMATION";
// The environment switch that puts the web engine's stand-in camera,
// microphone and screen in place of the real ones.
inline constexpr const char* kFakeCaptureVariable = "PANE_FAKE_CAPTURE";

}  // namespace pane::app
