// Text bound for standard error. Diagnostics are single lines, and some carry
// text a page chose (an asset name comes from the URL a page requested): such
// text must not be able to end the line, start a forged one, or send the
// terminal escape sequences.
#pragma once

#include <string>
#include <string_view>

namespace pane {

// `text` with every control character written as an escape: the C0 range,
// DEL and the C1 range (U+0080 to U+009F), and the line and paragraph
// separators U+2028 and U+2029. Tab, line feed and carriage return become
// "\t", "\n" and "\r"; the others "\u{HEX}" with lower-case hex digits and no
// leading zeros. A byte that is no part of well-formed UTF-8 becomes "\xHH".
// Everything else, the backslash included, is kept byte for byte, so an
// ordinary name reads exactly as it was given, and escaping twice changes
// nothing more than escaping once.
std::string log_text(std::string_view text);

// Writes `line`, escaped as above, and one line feed to standard error in one
// write, so that lines from several threads do not interleave.
void write_log_line(std::string_view line);

}  // namespace pane
