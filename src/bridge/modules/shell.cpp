#include "bridge/modules/shell.hpp"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "bridge/modules/env.hpp"
#include "bridge/modules/run.hpp"

extern char** environ;

namespace pane::bridge::modules {

namespace {

struct ProgramRow {
  std::string_view name;  // lower case
  std::string_view program;
};

constexpr std::array<ProgramRow, 12> kPrograms{{
    {"open", "open"},
    {"start", "start"},
    {"xdg-open", "xdg-open"},
    {"gio", "gio"},
    {"gnome-open", "gnome-open"},
    {"kde-open", "kde-open"},
    {"wslview", "wslview"},
    {"firefox", "firefox"},
    {"chrome", "google-chrome"},
    {"google chrome", "google-chrome"},
    {"chromium", "chromium"},
    {"safari", "safari"},
}};

// The desktop openers tried in turn when no program is named. `wslview`
// runs Windows programs, which know nothing of this side's root, so it gets
// a file path relative to the current directory.
struct Opener {
  std::string_view program;
  std::string_view sub_command;  // empty: none
  bool relative_file_path;
};

constexpr std::array<Opener, 5> kOpeners{{
    {"xdg-open", {}, false},
    {"gio", "open", false},
    {"gnome-open", {}, false},
    {"kde-open", {}, false},
    {"wslview", {}, true},
}};

constexpr std::string_view kIoError = "shell error: failed to open: Scoped shell IO error: ";
constexpr std::string_view kRegexFailed =
    "shell error: failed to open: Scoped command argument at position 0 was found, but failed regex validation ";

Outcome fail(std::string_view prefix, std::string_view cause) {
  std::string text(prefix);
  text += cause;
  return Outcome::failure(Json(std::move(text)));
}

std::string relative_to_current_dir(const std::string& path) {
  const std::filesystem::path p(path);
  if (!p.is_absolute()) return path;
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return path;
  const std::filesystem::path relative = p.lexically_relative(cwd);
  return relative.empty() ? path : relative.string();
}

// RAII for the spawn attribute objects.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::optional<std::string_view> open_program(std::string_view with) {
  // GLib's lower-casing stops at a NUL: "firefox\0…" would come back as
  // "firefox". No program name holds one.
  if (with.find('\0') != std::string_view::npos) return std::nullopt;
  // Unicode lower-casing, as a user who types a browser's name expects.
  g_autofree gchar* lower = g_utf8_strdown(with.data(), static_cast<gssize>(with.size()));
  const std::string key = lower ? lower : "";
  for (const ProgramRow& row : kPrograms) {
    if (row.name == key) return row.program;
  }
  return std::nullopt;
}

bool Launch::succeeded() const { return started() && WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }

Launch spawn_and_wait(const std::string& program, const std::vector<std::string>& args) {
  SpawnSetup setup;
  // The opener shares nothing with us: no terminal streams and none of our
  // descriptors (sockets of the web engine, the display connection).
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  // Worker threads may block signals and the toolkit may ignore SIGPIPE;
  // the opener starts with a clean signal state.
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&setup.attr, &empty);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  if (rc != 0) return Launch{0, rc};

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A failed wait is reported like a failed start: the outcome is unknown.
    if (errno != EINTR) return Launch{0, errno};
  }
  return Launch{status, 0};
}

std::string os_error_text(int error_number) {
  const char* description = strerrordesc_np(error_number);
  std::string text = description ? description : "Unknown error " + std::to_string(error_number);
  text += " (os error ";
  text += std::to_string(error_number);
  text += ")";
  return text;
}

std::string exit_status_text(int wait_status) {
  if (WIFEXITED(wait_status)) return "exit status: " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) {
    const int sig = WTERMSIG(wait_status);
    std::string text = "signal: " + std::to_string(sig);
    if (const char* name = sigabbrev_np(sig)) {
      text += " (SIG";
      text += name;
      text += ")";
    }
    if (WCOREDUMP(wait_status)) text += " (core dumped)";
    return text;
  }
  return "wait status: " + std::to_string(wait_status);
}

bool open_starts_a_program(const ShellScope& scope, const ShellOpen& command) {
  if (command.with && !open_program(*command.with)) return false;
  return !scope.open_pattern || scope.open_pattern->search(command.path);
}

Outcome open_target(const ShellScope& scope, const ShellOpen& command, const Launcher& launch) {
  // The program name is checked first: a wrong name is the caller's
  // mistake whatever the target is.
  std::optional<std::string> program;
  if (command.with) {
    const auto mapped = open_program(*command.with);
    if (!mapped) return Outcome::failure(Json("unknown program name: " + *command.with));
    program = std::string(*mapped);
  }

  // The target comes from a page, so only the links the pattern admits go
  // to a program that would open anything it is given. A NUL cannot pass as
  // an argument: the program would see only the text before it, which is
  // not what the pattern was shown.
  const bool has_nul = command.path.find('\0') != std::string::npos;
  if (has_nul || (scope.open_pattern && !scope.open_pattern->search(command.path))) {
    return fail(kRegexFailed, scope.open_pattern ? scope.open_pattern->pattern() : std::string());
  }

  if (program) {
    const Launch l = launch(*program, {command.path});
    if (!l.started()) return fail(kIoError, os_error_text(l.start_error));
    if (!l.succeeded()) {
      return fail(kIoError, "Launcher failed with ExitStatus(unix_wait_status(" + std::to_string(l.wait_status) + "))");
    }
    return Outcome::success(nullptr);
  }

  // The first opener that started and failed says the most about what went
  // wrong; when none started, the last start error is all there is.
  std::optional<std::string> first_failure;
  std::string last_start_error;
  for (const Opener& opener : kOpeners) {
    std::vector<std::string> args;
    if (!opener.sub_command.empty()) args.emplace_back(opener.sub_command);
    args.push_back(opener.relative_file_path ? relative_to_current_dir(command.path) : command.path);
    const Launch l = launch(std::string(opener.program), args);
    if (l.succeeded()) return Outcome::success(nullptr);
    if (!l.started()) {
      last_start_error = os_error_text(l.start_error);
    } else if (!first_failure) {
      first_failure = exit_status_text(l.wait_status);
    }
  }
  return fail(kIoError, first_failure ? *first_failure : last_start_error);
}

bool blocks(const ModuleEnv& env, const ShellOpen& command) {
  return !env.shell_scope || open_starts_a_program(*env.shell_scope, command);
}

Outcome run(const ModuleEnv& env, const Requester&, const ShellOpen& command) {
  // The task waits for the opener; the page's reply comes only then.
  return open_target(*env.shell_scope, command, spawn_and_wait);
}

}  // namespace pane::bridge::modules
