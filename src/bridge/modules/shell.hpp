// The Shell module: `open` hands a web, mail or telephone link to the
// desktop's opener, or to a named browser, and waits for it to finish.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/modules/commands.hpp"
#include "bridge/resolver.hpp"

namespace pane::bridge {
struct ShellScope;
}

namespace pane::bridge::modules {

// The program that a `with` name stands for, compared without regard to
// case; none for a name outside the list.
std::optional<std::string_view> open_program(std::string_view with);

// How one launch ended: the raw wait status of a program that ran, or the
// error number of a start that failed.
struct Launch {
  int wait_status = 0;
  int start_error = 0;  // 0: the program started
  bool started() const { return start_error == 0; }
  bool succeeded() const;  // started and exited with code 0
};

// Starts `program` (looked up on PATH when it holds no slash) with `args`
// as its arguments after argv[0], each one argument and never read by a
// shell, with standard input, output and error on /dev/null, and waits for
// it to exit. Blocks the calling thread; never call it on the main thread.
Launch spawn_and_wait(const std::string& program, const std::vector<std::string>& args);

using Launcher = std::function<Launch(const std::string& program, const std::vector<std::string>& args)>;

// "No such file or directory (os error 2)"
std::string os_error_text(int error_number);
// "exit status: 3" after a normal exit; "signal: 9 (SIGKILL)" after a signal.
std::string exit_status_text(int wait_status);

// Whether the command passes the checks that need no program (the `with`
// name and the pattern of `scope`), so that running it starts one.
bool open_starts_a_program(const ShellScope& scope, const ShellOpen& command);

// The whole command: the `with` map, the pattern of `scope`, then the named
// program or the chain of desktop openers, each started through `launch`.
// Succeeds with null.
Outcome open_target(const ShellScope& scope, const ShellOpen& command, const Launcher& launch);

}  // namespace pane::bridge::modules
