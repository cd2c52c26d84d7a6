#include "support/fatal.hpp"

#include <cstdlib>
#include <string>

#include "support/log_text.hpp"

namespace pane {

void fatal(std::string_view message, const Error& error, SourceLocation where) {
  // Positions relative to the source tree, as they appear in the repo.
  std::string line = "thread 'main' failed at " + std::string(source_file_name(where)) + ":" +
                     std::to_string(where.line()) + ":" + std::to_string(where.column()) + ": ";
  line.append(message);
  line += ": ";
  line += error.message;
  // One line: a line break in a message reads as a blank, and any
  // other control character is escaped on the way out.
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  write_log_line(line);
  std::_Exit(kFatalExitStatus);
}

}  // namespace pane
