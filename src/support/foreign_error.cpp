/*
 * Turns errno values and GErrors into Error values, passing on the caller's source location. Each
 * error function first gets a plain message from its helper and then wraps it in the text that
 * pages or logs show.
 */
#include "support/foreign_error.hpp"

#include <cstring>

#include "support/concat.hpp"

namespace pane {

std::string errno_message(int code) {
  char text[256];
  // The GNU strerror_r: the text is in `text` or in a static string.
  return strerror_r(code, text, sizeof text);
}

Error errno_error(int code, std::string_view path, SourceLocation where) {
  // Ends with the brace that "Os {" or "Io {" opens below, so it is only half of a text.
  const std::string code_and_message = concat("code: ", std::to_string(code), ", message: \"", errno_message(code), "\" }");
  if (path.empty()) return Error::of(concat("Os { ", code_and_message), where);
  return Error::of(concat("Io { path: \"", path, "\", ", code_and_message), where);
}

std::string gerror_message(const GError* error, std::string_view fallback) {
  return std::string(error && error->message ? std::string_view(error->message) : fallback);
}

Error gerror_error(const GError* error, std::string_view fallback, std::string_view variant, ErrorKind kind,
                   SourceLocation where) {
  std::string message = gerror_message(error, fallback);
  if (!variant.empty()) message = concat(variant, "(\"", message, "\")");
  return Error::of(kind, std::move(message), {}, where);
}

}  // namespace pane
