#include "support/fatal.hpp"

#include <cstdlib>
#include <string>

#include "support/log_text.hpp"

namespace pane {

void fatal(std::string_view message, const Error& error, SourceLocation where) {
  std::string file = where.file_name();
  // Report positions relative to the source tree, as they appear in the repo.
  if (const auto pos = file.rfind("/src/"); pos != std::string::npos) file.erase(0, pos + 1);
  std::string line = "thread 'main' failed at " + file + ":" + std::to_string(where.line()) + ":" +
                     std::to_string(where.column()) + ": ";
  line.append(message);
  line += ": ";
  line += error.debug;
  // One line: a line break in a debug description reads as a blank, and any
  // other control character is escaped on the way out.
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  write_log_line(line);
  std::_Exit(kFatalExitStatus);
}

}  // namespace pane
