// The shell module's `open`: program names, the target pattern, the real
// launcher and the chain of desktop openers.
#include "bridge/modules/shell.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/context.hpp"

namespace pane::bridge::modules {
namespace {

namespace fs = std::filesystem;

// Failures of the launcher start with this text, while refusals by name or by pattern have texts
// of their own. A match therefore also shows that the target got past both checks.
constexpr std::string_view kIoError = "shell error: failed to open: Scoped shell IO error: ";

// Builds the scope from the program's own pattern, so the tests follow it when it changes. EXPECT
// is used because ASSERT returns without a value and cannot stand in a function that returns one.
// If the pattern does not compile, the failure is recorded and the scope comes back without a
// pattern.
ShellScope open_scope() {
  ShellScope scope;
  auto regex = Regex::compile(program::kShellOpenPattern);
  EXPECT_TRUE(regex);
  if (regex) scope.open_pattern = std::move(regex).value();
  return scope;
}

// The value is read as a string only on failure. A success gets a marker that equals none of the
// expected error texts.
std::string failure_text(const Outcome& o) { return o.ok ? "<success>" : o.value.get<std::string>(); }

// A launcher that records its calls and answers from a list, in turn.
struct FakeLauncher {
  std::vector<Launch> answers;
  std::vector<std::pair<std::string, std::vector<std::string>>> calls;
  // The returned function points back to this object, so the fake must outlive it. That link is
  // also what lets a test read calls afterwards.
  Launcher fn() {
    return [this](const std::string& program, const std::vector<std::string>& args) {
      calls.emplace_back(program, args);
      // The call is recorded first, so size() - 1 is the index of its own answer. With two
      // answers, the third call finds none left and reports a program that does not exist.
      return calls.size() <= answers.size() ? answers[calls.size() - 1] : Launch{0, ENOENT};
    };
  }
};

// The first member is a wait status, with the exit code in its second byte: exited(4) holds 1024.
// The second is the error from starting the program, and 0 there means that it did start.
constexpr Launch exited(int code) { return Launch{code << 8, 0}; }
constexpr Launch not_started(int error) { return Launch{0, error}; }

// Owns a new folder and deletes it with all its contents at the end of the test. Copying is
// forbidden because two owners would each delete the same folder.
class TempDir {
 public:
  TempDir() {
    gchar* dir = g_dir_make_tmp("pane-open-XXXXXX", nullptr);
    // GLib returns null when it cannot make the folder, and a path cannot be built from a null
    // pointer, hence the empty text.
    path_ = dir ? dir : "";
    g_free(dir);
  }
  ~TempDir() {
    std::error_code ec;
    // The form that takes an error code reports trouble through ec, so a failed removal does not
    // throw out of the destructor.
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  fs::path write(const std::string& name, const std::string& text, fs::perms perms) const {
    const fs::path p = path_ / name;
    std::ofstream(p) << text;
    // This replaces the whole mode, so the caller alone decides whether the file can be executed.
    // The stream above is closed by then, with the text written out.
    fs::permissions(p, perms);
    return p;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ShellOpen, WithNamesMapToProgramsWhateverTheirCase) {
  // The name is looked up in a fixed list, without regard to case, and the entry found there is
  // what runs. That is why "google-chrome" is refused although "chrome" leads to it. Blanks are
  // not trimmed.
  const struct {
    std::string_view with;
    std::optional<std::string_view> program;
  } cases[] = {
      {"open", "open"},
      {"start", "start"},
      {"xdg-open", "xdg-open"},
      {"gio", "gio"},
      {"gnome-open", "gnome-open"},
      {"kde-open", "kde-open"},
      {"wslview", "wslview"},
      {"firefox", "firefox"},
      {"Firefox", "firefox"},
      {"chrome", "google-chrome"},
      {"google chrome", "google-chrome"},
      {"Google Chrome", "google-chrome"},
      {"CHROMIUM", "chromium"},
      {"safari", "safari"},
      {"google-chrome", std::nullopt},
      {"edge", std::nullopt},
      {" firefox", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(open_program(c.with), c.program) << c.with;
}

TEST(ShellOpen, AnUnknownProgramNameFailsBeforeThePatternIsTested) {
  FakeLauncher launcher;
  const ShellScope scope = open_scope();
  // The pattern would refuse this target as well, so the text that comes back tells which check
  // ran first. The name is quoted with the case the caller used.
  EXPECT_EQ(failure_text(open_target(scope, ShellOpen{"ftp://refused", "Edge"}, launcher.fn())),
            "unknown program name: Edge");
  EXPECT_EQ(failure_text(open_target(scope, ShellOpen{"https://ok.example", "google-chrome"}, launcher.fn())),
            "unknown program name: google-chrome");
  EXPECT_TRUE(launcher.calls.empty());
}

TEST(ShellOpen, OnlyTargetsThePatternAdmitsAreOpened) {
  const ShellScope scope = open_scope();
  const std::string refused_text =
      "shell error: failed to open: Scoped command argument at position 0 was found, but failed regex validation " +
      std::string(program::kShellOpenPattern);
  const struct {
    std::string_view target;
    bool opened;
  } cases[] = {
      {"https://example.com", true},
      {"http://ab", true},
      {"http://a.b", true},
      {"mailto:ada@example.com", true},
      {"tel:+4912345", false},  // "+" is no word character
      {"tel:+123", false},
      {"tel:12", true},
      {"https://\u00e9.example", true},  // \w is a Unicode word character
      {"https://\u65e5\u672c.jp", true},
      {"https://", false},
      {"https://a", false},  // one character after the prefix
      {"https:///x", false},
      {"mailto:", false},
      {"mailto:a", false},
      {"HTTPS://example.com", false},
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {" https://example.com", false},
      {"https://a\n", false},  // "." takes no line feed
      {"https://ab\nc", true},
      {"/usr/bin/xterm", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // The fake would answer with success, so a failure in a refused row can only come from the
    // check before it.
    FakeLauncher launcher{{exited(0)}, {}};
    const Outcome o = open_target(scope, ShellOpen{std::string(c.target), std::nullopt}, launcher.fn());
    if (c.opened) {
      EXPECT_TRUE(o.ok) << c.target << ": " << failure_text(o);
      ASSERT_EQ(launcher.calls.size(), 1u) << c.target;
      EXPECT_EQ(launcher.calls[0].second, std::vector<std::string>{std::string(c.target)});
    } else {
      EXPECT_EQ(failure_text(o), refused_text) << c.target;
      EXPECT_TRUE(launcher.calls.empty()) << c.target;
    }
  }
}

TEST(ShellOpen, ANulNeverNamesAProgramNorPassesAsATarget) {
  // A page can put U+0000 in either string (JSON "\u0000"). The text before
  // the NUL must not be what is checked or started.
  using namespace std::literals;
  const ShellScope scope = open_scope();
  const std::string regex_text =
      "shell error: failed to open: Scoped command argument at position 0 was found, but failed regex validation " +
      std::string(program::kShellOpenPattern);
  // The s suffix keeps the full length; a string built from a plain literal would end at the first
  // NUL and test nothing. A NUL in the program name fails the lookup, and one in the target gives
  // the same text as a mismatch, even where the part before it would match.
  const struct {
    std::string path;
    std::optional<std::string> with;
    std::string expected;
  } cases[] = {
      {"https://example.com", "firefox\0evil"s, "unknown program name: firefox\0evil"s},
      {"https://example.com", "xdg-open\0"s, "unknown program name: xdg-open\0"s},
      {"https://example.com", "\0firefox"s, "unknown program name: \0firefox"s},
      {"https://example.com\0--new-window"s, std::nullopt, regex_text},
      {"https://example.com\0"s, "firefox"s, regex_text},
      {"\0https://example.com"s, std::nullopt, regex_text},
  };
  for (const auto& c : cases) {
    FakeLauncher launcher{{exited(0)}, {}};
    EXPECT_EQ(failure_text(open_target(scope, ShellOpen{c.path, c.with}, launcher.fn())), c.expected);
    EXPECT_TRUE(launcher.calls.empty());
  }
  // Without a pattern a NUL is refused all the same.
  FakeLauncher launcher{{exited(0)}, {}};
  // This scope has no pattern, so the refusal must come from a check for NUL that does not depend
  // on one.
  EXPECT_FALSE(open_target(ShellScope{}, ShellOpen{"a\0b"s, std::nullopt}, launcher.fn()).ok);
  EXPECT_TRUE(launcher.calls.empty());
}

TEST(ShellOpen, OpenersAreTriedInTurnUntilOneSucceeds) {
  const ShellScope scope = open_scope();
  const std::string t = "https://example.com";
  // A success ends the chain at once and hides earlier failures. If none succeeds, the first
  // opener that ran and failed is reported, so exited(4) wins over exited(5) and over the later
  // start errors. Only when none ran does the last start error count. The signal row has one
  // answer, so the other four openers are reported as missing, which makes five calls.
  const struct {
    std::string_view why;
    std::vector<Launch> answers;
    std::size_t calls;
    std::string expected;  // empty: success
  } cases[] = {
      {"the first succeeds", {exited(0)}, 1, ""},
      {"the second succeeds", {not_started(ENOENT), exited(0)}, 2, ""},
      {"the first that started and failed is reported",
       {not_started(ENOENT), exited(4), exited(5), not_started(ENOENT), not_started(ENOENT)},
       5,
       std::string(kIoError) + "exit status: 4"},
      {"a later success wins over earlier failures", {exited(1), exited(2), exited(3), exited(0)}, 4, ""},
      {"none started: the last start error",
       {not_started(ENOENT), not_started(ENOENT), not_started(ENOENT), not_started(ENOENT), not_started(EACCES)},
       5,
       std::string(kIoError) + "Permission denied (os error 13)"},
      {"killed by a signal", {Launch{9, 0}}, 5, std::string(kIoError) + "signal: 9 (SIGKILL)"},
  };
  for (const auto& c : cases) {
    FakeLauncher launcher{c.answers, {}};
    const Outcome o = open_target(scope, ShellOpen{t, std::nullopt}, launcher.fn());
    EXPECT_EQ(o.ok ? "" : failure_text(o), c.expected) << c.why;
    EXPECT_EQ(launcher.calls.size(), c.calls) << c.why;
  }

  // Without answers no opener starts, so the chain runs to its end and the recorded calls show its
  // full order. Only gio needs a subcommand in front of the target.
  FakeLauncher all_fail;
  (void)open_target(scope, ShellOpen{t, std::nullopt}, all_fail.fn());
  using Call = std::pair<std::string, std::vector<std::string>>;
  const std::vector<Call> expected{
      {"xdg-open", {t}}, {"gio", {"open", t}}, {"gnome-open", {t}}, {"kde-open", {t}}, {"wslview", {t}}};
  EXPECT_EQ(all_fail.calls, expected);
}

TEST(ShellOpen, WslviewGetsAnAbsoluteFilePathRelativeToTheCurrentDirectory) {
  // The path comes as an absolute one. With /work as the current directory, xdg-open gets
  // /work/sub/file.txt unchanged, and wslview gets sub/file.txt.
  const ShellScope no_pattern;  // every target passes
  const std::string cwd = fs::current_path().string();
  // A fake without answers is needed here: wslview comes last and is reached only if the four
  // before it fail.
  FakeLauncher launcher;
  (void)open_target(no_pattern, ShellOpen{cwd + "/sub/file.txt", std::nullopt}, launcher.fn());
  ASSERT_EQ(launcher.calls.size(), 5u);
  EXPECT_EQ(launcher.calls[0].second, std::vector<std::string>{cwd + "/sub/file.txt"});
  EXPECT_EQ(launcher.calls[4].first, "wslview");
  EXPECT_EQ(launcher.calls[4].second, std::vector<std::string>{"sub/file.txt"});
}

TEST(ShellOpen, ANamedProgramRunsOnceAndItsWaitStatusIsReported) {
  TempDir dir;
  const fs::path exit3 = dir.write("exit3", "#!/bin/sh\nexit 3\n", fs::perms::owner_all);

  const Launch direct = spawn_and_wait(exit3.string(), {"https://example.com"});
  ASSERT_TRUE(direct.started()) << os_error_text(direct.start_error);
  // The raw wait status is kept: exit code 3 shifted by eight bits is 768.
  EXPECT_EQ(direct.wait_status, 768);
  EXPECT_FALSE(direct.succeeded());
  EXPECT_EQ(exit_status_text(direct.wait_status), "exit status: 3");

  // `with` picks the program; the real launcher runs our script in its place.
  std::vector<std::string> programs;
  // Notes which program was asked for, then runs the script in its place, so the test needs no
  // browser.
  const Launcher redirect = [&](const std::string& program, const std::vector<std::string>& args) {
    programs.push_back(program);
    return spawn_and_wait(exit3.string(), args);
  };
  const Outcome o = open_target(open_scope(), ShellOpen{"https://example.com", "Chrome"}, redirect);
  // A named program that fails is reported with its raw wait status, unlike the chain of openers,
  // which writes "exit status: 3". The single entry in programs shows that no other opener is
  // tried after it.
  EXPECT_EQ(failure_text(o), std::string(kIoError) + "Launcher failed with ExitStatus(unix_wait_status(768))");
  EXPECT_EQ(programs, std::vector<std::string>{"google-chrome"});
}

TEST(ShellOpen, StartErrorsCarryTheSystemsText) {
  TempDir dir;
  const fs::path plain = dir.write("plain", "#!/bin/sh\nexit 0\n", fs::perms::owner_read | fs::perms::owner_write);

  // Three ways to fail before the program runs: a path that does not exist, a bare name that is
  // not found on PATH, and a file without any execute bit, which even root cannot start.
  const struct {
    std::string program;
    std::string text;
  } cases[] = {
      {(dir.path() / "missing").string(), "No such file or directory (os error 2)"},
      {"pane-no-such-opener-on-path", "No such file or directory (os error 2)"},
      {plain.string(), "Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    const Launch l = spawn_and_wait(c.program, {"x"});
    EXPECT_FALSE(l.started()) << c.program;
    EXPECT_EQ(os_error_text(l.start_error), c.text) << c.program;

    // The name "firefox" only gets the request past the lookup. The launcher ignores it and starts
    // the program of the row, so the same system text must come back behind the common prefix.
    const Launcher real = [&](const std::string&, const std::vector<std::string>& args) {
      return spawn_and_wait(c.program, args);
    };
    EXPECT_EQ(failure_text(open_target(open_scope(), ShellOpen{"https://example.com", "firefox"}, real)),
              std::string(kIoError) + c.text);
  }
}

TEST(ShellOpen, TheTargetIsOneArgumentAndTheOpenerSharesNoStreams) {
  TempDir dir;
  const fs::path out = dir.path() / "out";
  // Descriptor 42 is open here without close-on-exec; the opener must not
  // inherit it.
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  // The number is fixed so that the script can look for it by name. A descriptor made by dup2 does
  // not carry close-on-exec, whatever the flag on fd was.
  ASSERT_EQ(dup2(fd, 42), 42);
  close(fd);
  // The script reads its own streams through $$, the shell's process number, because readlink runs
  // with its output in a pipe and would otherwise show that. It reports through descriptor 3, as
  // its standard output is expected to be /dev/null.
  const fs::path probe = dir.write("probe",
                                   "#!/bin/sh\n"
                                   "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                   "exec 3>'" +
                                       out.string() +
                                       "'\n"
                                       "printf '%s\\n' \"$#\" \"$1\" \"$streams\" >&3\n"
                                       "if [ -e /proc/$$/fd/42 ]; then echo leaked >&3; fi\n",
                                   fs::perms::owner_all);
  // Blanks, quotes, a semicolon and command substitutions would split or run if a shell ever read
  // this text. As a single argument it must arrive letter for letter.
  const std::string target = "https://ex.com/a b;touch \"$HOME/x\" `id` $(id) 'q'";
  const Launch l = spawn_and_wait(probe.string(), {target});
  // Closed only after the opener has ended, since the descriptor has to be open while the child is
  // started.
  close(42);
  ASSERT_TRUE(l.succeeded()) << l.start_error << " " << l.wait_status;
  // The lines are the argument count, the target, and where each of the three streams leads. A
  // descriptor that was passed on would add "leaked" at the end and break the match.
  EXPECT_EQ(read_file(out), "1\n" + target + "\n/dev/null\n/dev/null\n/dev/null\n");
}

}  // namespace
}  // namespace pane::bridge::modules
