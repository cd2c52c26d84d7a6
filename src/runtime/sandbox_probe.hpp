// Whether the web engine's sandbox can start on this system.
//
// WebKitGTK runs the web process inside bubblewrap (/usr/bin/bwrap) with a
// D-Bus proxy (/usr/bin/xdg-dbus-proxy) when a web context asks for it. If
// either cannot start (not installed, a kernel or container that refuses
// the namespaces, pivot_root refused in a chroot) the engine does not fall
// back: it aborts the whole program the moment it launches the web process.
// So the program asks first, with a throw-away bubblewrap container set up
// the way the engine sets up the web process's (its own PID, UTS and
// network namespaces, a fresh /proc and /dev), and enables the sandbox only
// where that container ran. It also refuses where the proxy's socket
// would not fit in a socket address (a user runtime folder of a very long
// path, with a bus in view), which the engine does not survive either.
//
// The probe is a child process that runs while the program initialises
// GTK and reads its configuration; its answer is collected just before the
// first web context is made, so it costs start-up only what it takes longer
// than that.
#pragma once

#include <string>
#include <string_view>

namespace pane::runtime {

struct SandboxVerdict {
  bool usable = false;
  // Why the sandbox cannot start, for the log; empty when usable.
  std::string reason;
};

// Starts the probe if it has not started yet. Call it as early as possible,
// on the main thread, before any other thread exists.
void start_sandbox_probe();

// How the probe's container ended, as this process saw it.
struct ProbeEnd {
  bool finished = false;   // it closed its standard error before the deadline
  std::string errors;      // what it wrote there
  int wait_error = 0;      // errno of a wait that failed (ECHILD: reaped by someone else)
  int status = 0;          // waitpid's status, when the wait succeeded
};

// The verdict on a container that ended so: usable only when this process
// saw it exit with status 0.
SandboxVerdict judge_probe(const ProbeEnd& end, std::string_view bubblewrap);

// Whether the engine's own switch, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS
// with this value (null: unset), keeps the sandbox off: any value but "0",
// as the engine reads it.
bool engine_switch_disables_sandbox(const char* value);

// Puts SIGCHLD back to its default disposition, so that this process, and
// not the kernel, collects its children's statuses.
void reset_child_signal();

// The whole probe, start to verdict, against another bubblewrap program
// (tests); the program's own probe is the pair below.
SandboxVerdict probe_sandbox_with(const char* bubblewrap);

// The probe's answer, starting the probe first if need be and waiting for
// it (at most a few seconds: a probe that hangs counts as a failure). The
// first call writes one line to standard error when the sandbox cannot
// start; later calls return the same answer. Main thread only.
const SandboxVerdict& sandbox_verdict();

}  // namespace pane::runtime
