// Errors of other libraries turned into this program's own: each foreign
// kind (an errno value, a GError) is read in one place, here.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pane {

// The C library's text for an errno value, as strerror gives it; safe from
// any thread.
std::string errno_message(int code);

// An errno value as an Error: `Os { code: 2, message: "No such file or
// directory" }`, or, about a file, `Io { path: "…", code: 2, message: "…" }`.
Error errno_error(int code, std::string_view path = {}, SourceLocation where = SourceLocation::current());

// What a GError says, or `fallback` for a call that failed without one.
std::string gerror_message(const GError* error, std::string_view fallback);

// A GError as an Error. Its text is the message, or, with a `variant`, the
// message inside that name as the texts pages see are written:
// `UrlParse("…")`.
Error gerror_error(const GError* error, std::string_view fallback, std::string_view variant = {},
                   ErrorKind kind = ErrorKind::Other, SourceLocation where = SourceLocation::current());

}  // namespace pane
