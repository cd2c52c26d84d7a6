#include "support/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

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
  // One line: a debug description never carries a line break into the report.
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

}  // namespace pane
