#include "runtime/sandbox_probe.hpp"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <algorithm>

#include "support/concat.hpp"
#include "support/foreign_error.hpp"
#include "support/log_text.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace pane::runtime {

namespace {

// The engine's own paths: it looks nowhere else.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";
constexpr const char* kDBusProxy = "/usr/bin/xdg-dbus-proxy";
// Where, under the user's runtime folder, the engine's D-Bus proxy makes
// its socket (the last characters are random).
constexpr const char* kProxySocket = "/webkitgtk/bus-proxy-XXXXXX";
// The engine's switch that keeps the sandbox off whatever the program asks.
constexpr const char* kEngineSwitch = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
// A probe that has not answered by then counts as a failure; a working one
// answers in a few tens of milliseconds even on a busy machine.
constexpr int kDeadlineMs = 5000;
constexpr std::size_t kMaxMessage = 512;

struct Probe {
  pid_t pid = -1;
  int errors = -1;  // read end of the child's standard error
  std::optional<SandboxVerdict> verdict;
  bool reported = false;
};

Probe& probe() {
  static Probe instance;
  return instance;
}

SandboxVerdict refuse(std::string reason) { return {.usable = false, .reason = std::move(reason)}; }

// A session or accessibility bus that the engine would proxy into the
// sandbox: one named in the environment, or the user's bus socket in the
// runtime folder, where GIO finds it without a name.
bool bus_in_view(const std::string& runtime_dir) {
  for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WEBKIT_A11Y_BUS_ADDRESS"}) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
    if (value && *value) return true;
  }
  return access((runtime_dir + "/bus").c_str(), F_OK) == 0;
}

// The engine's D-Bus proxy listens on a socket in the user's runtime
// folder; a path longer than a socket address holds is cut short by the
// proxy, the web process's container then cannot find it, and the engine
// aborts the program.
std::optional<SandboxVerdict> refusal_for_the_proxy_socket() {
  const std::string runtime_dir = g_get_user_runtime_dir();
  const std::size_t length = runtime_dir.size() + std::string_view(kProxySocket).size();
  if (length < sizeof(sockaddr_un::sun_path) || !bus_in_view(runtime_dir)) return std::nullopt;
  return refuse(concat("the runtime folder ", runtime_dir, " is too long a path for the D-Bus proxy's socket"));
}

std::optional<SandboxVerdict> refusal_before_spawn(const char* bubblewrap) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): before any thread
  if (const char* value = std::getenv(kEngineSwitch); engine_switch_disables_sandbox(value)) {
    return refuse(concat(kEngineSwitch, " is set"));
  }
  if (access(bubblewrap, X_OK) != 0) return refuse(concat(bubblewrap, ": ", errno_message(errno)));
  if (access(kDBusProxy, X_OK) != 0) return refuse(concat(kDBusProxy, ": ", errno_message(errno)));
  return refusal_for_the_proxy_socket();
}

// Spawns the throw-away container with its standard error on a pipe; the
// verdict when even that fails.
std::optional<SandboxVerdict> spawn_probe(Probe& p, const char* bubblewrap) {
  std::array<int, 2> pipe_ends{};
  if (pipe2(pipe_ends.data(), O_CLOEXEC) != 0) return refuse(concat("pipe: ", errno_message(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  // NOLINTBEGIN(cppcoreguidelines-pro-type-const-cast)
  std::array<char*, 19> argv{const_cast<char*>(bubblewrap),
                             const_cast<char*>("--ro-bind"), const_cast<char*>("/"), const_cast<char*>("/"),
                             const_cast<char*>("--dev"), const_cast<char*>("/dev"),
                             const_cast<char*>("--proc"), const_cast<char*>("/proc"),
                             const_cast<char*>("--unshare-pid"), const_cast<char*>("--unshare-uts"),
                             const_cast<char*>("--unshare-net"), const_cast<char*>("--die-with-parent"),
                             const_cast<char*>("--new-session"), const_cast<char*>("--"),
                             const_cast<char*>("/bin/true"), nullptr};
  // NOLINTEND(cppcoreguidelines-pro-type-const-cast)
  const int failed = posix_spawn(&p.pid, bubblewrap, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (failed != 0) {
    close(pipe_ends[0]);
    p.pid = -1;
    return refuse(concat(bubblewrap, ": ", errno_message(failed)));
  }
  p.errors = pipe_ends[0];
  return std::nullopt;
}

long long now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// What the probe wrote to standard error, until it closed it or the
// deadline passed; nullopt on the deadline.
std::optional<std::string> read_errors(int fd) {
  std::string text;
  const long long deadline = now_ms() + kDeadlineMs;
  for (;;) {
    const long long left = deadline - now_ms();
    if (left <= 0) return std::nullopt;
    pollfd watch{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = poll(&watch, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ready == 0 ? std::nullopt : std::optional<std::string>(text);
    std::array<char, 256> chunk{};
    const ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    if (text.size() < kMaxMessage) text.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

std::string first_line(std::string_view text) {
  const std::size_t end = text.find('\n');
  return std::string(text.substr(0, std::min({end, text.size(), kMaxMessage})));
}

SandboxVerdict collect(Probe& p, std::string_view bubblewrap) {
  const std::optional<std::string> errors = read_errors(p.errors);
  close(std::exchange(p.errors, -1));
  if (!errors) kill(p.pid, SIGKILL);
  ProbeEnd end;
  end.finished = errors.has_value();
  end.errors = errors.value_or(std::string());
  int status = 0;
  pid_t waited = -1;
  while ((waited = waitpid(p.pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited < 0) {
    end.wait_error = errno;
  } else {
    end.status = status;
  }
  p.pid = -1;
  return judge_probe(end, bubblewrap);
}

SandboxVerdict run_probe(Probe& p, const char* bubblewrap) {
  std::optional<SandboxVerdict> verdict = refusal_before_spawn(bubblewrap);
  if (!verdict) verdict = spawn_probe(p, bubblewrap);
  if (!verdict) verdict = collect(p, bubblewrap);
  return std::move(*verdict);
}

}  // namespace

bool engine_switch_disables_sandbox(const char* value) {
  // The engine turns its sandbox off for any value of its switch but "0".
  return value != nullptr && std::strcmp(value, "0") != 0;
}

SandboxVerdict judge_probe(const ProbeEnd& end, std::string_view bubblewrap) {
  if (!end.finished) return refuse(concat(bubblewrap, " did not finish a test container"));
  // Without the child's status the container may well have failed: only an
  // exit status of 0 that this process saw counts as a sandbox that starts.
  if (end.wait_error != 0) {
    return refuse(concat("the end of ", bubblewrap, "'s test container could not be read (",
                         errno_message(end.wait_error), ")"));
  }
  const int status = end.status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {.usable = true, .reason = {}};
  std::string why = first_line(end.errors);
  if (why.empty()) {
    why = WIFEXITED(status) ? concat(bubblewrap, " exited with status ", std::to_string(WEXITSTATUS(status)))
                            : concat(bubblewrap, " ended by signal ", std::to_string(WTERMSIG(status)));
  }
  return refuse(std::move(why));
}

SandboxVerdict probe_sandbox_with(const char* bubblewrap) {
  reset_child_signal();
  Probe p;
  return run_probe(p, bubblewrap);
}

void reset_child_signal() {
  // A program started with SIGCHLD ignored (some launchers and service
  // managers leave it so) has its children reaped by the kernel: the
  // probe's status, and every other child's, would be lost. The toolkit
  // and GIO expect the default too.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
}

void start_sandbox_probe() {
  Probe& p = probe();
  if (p.verdict || p.pid >= 0) return;
  reset_child_signal();
  p.verdict = refusal_before_spawn(kBubblewrap);
  if (!p.verdict) p.verdict = spawn_probe(p, kBubblewrap);
}

const SandboxVerdict& sandbox_verdict() {
  start_sandbox_probe();
  Probe& p = probe();
  if (!p.verdict) p.verdict = collect(p, kBubblewrap);
  if (!std::exchange(p.reported, true) && !p.verdict->usable) {
    write_log_line(concat("sandbox: the pages run without the engine's sandbox (", p.verdict->reason,
                          "); see Security in the README"));
  }
  return *p.verdict;
}

}  // namespace pane::runtime
