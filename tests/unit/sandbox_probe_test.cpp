// Whether the engine's sandbox can start: the verdict on how the probe's
// container ended, the engine's own switch read as the engine reads it, and
// the whole probe against stand-in bubblewrap programs, with SIGCHLD as a
// launcher may leave it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/sandbox_probe.hpp"

namespace pane::runtime {
namespace {

// The exit code sits in the second byte of a wait status, so exited(3) is 768. A death by signal
// has its number in the low bits instead, which is why the killed row can use SIGKILL as the whole
// status.
constexpr int exited(int code) { return code << 8; }  // a waitpid status for exit(code)

TEST(SandboxProbe, OnlyAnExitOfZeroThatThisProcessSawIsUsable) {
  const struct {
    const char* name;
    ProbeEnd end;
    bool usable;
    const char* reason;
  } cases[] = {
      {"exit 0", {.finished = true, .errors = "", .wait_error = 0, .status = exited(0)}, true, ""},
      {"refused, with its words",
       {.finished = true, .errors = "bwrap: No permissions\nmore\n", .wait_error = 0, .status = exited(1)},
       false,
       "bwrap: No permissions"},
      {"refused, silent",
       {.finished = true, .errors = "", .wait_error = 0, .status = exited(3)},
       false,
       "/usr/bin/bwrap exited with status 3"},
      {"killed",
       {.finished = true, .errors = "", .wait_error = 0, .status = SIGKILL},
       false,
       "/usr/bin/bwrap ended by signal 9"},
      {"hung",
       {.finished = false, .errors = "", .wait_error = 0, .status = 0},
       false,
       "/usr/bin/bwrap did not finish a test container"},
      // Reaped by the kernel (SIGCHLD ignored): the status reads as 0, but
      // nobody saw it.
      {"status lost",
       {.finished = true, .errors = "", .wait_error = ECHILD, .status = 0},
       false,
       "the end of /usr/bin/bwrap's test container could not be read (No child processes)"},
  };
  for (const auto& c : cases) {
    const SandboxVerdict verdict = judge_probe(c.end, "/usr/bin/bwrap");
    EXPECT_EQ(verdict.usable, c.usable) << c.name;
    EXPECT_EQ(verdict.reason, c.reason) << c.name;
  }
}

TEST(SandboxProbe, TheEngineSwitchIsOffOnlyWhenUnsetOrZero) {
  // A null value stands for a variable that is not set. Only the exact text "0" counts as zero:
  // the empty string and "00" both switch the sandbox off.
  const struct {
    const char* value;
    bool disables;
  } cases[] = {{nullptr, false}, {"0", false}, {"1", true}, {"", true}, {"yes", true}, {"00", true}};
  for (const auto& c : cases) {
    // A null char pointer must not go into the message stream, so the unset row gets a printable
    // name.
    EXPECT_EQ(engine_switch_disables_sandbox(c.value), c.disables) << (c.value ? c.value : "(unset)");
  }
}

// Gives each test its own folder for a shell script that plays bwrap. How SIGCHLD is handled
// belongs to the whole process, so it is saved before the test and put back after it.
class StandInBubblewrap : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/pane-probe-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    sigaction(SIGCHLD, nullptr, &saved_);
  }
  void TearDown() override {
    sigaction(SIGCHLD, &saved_, nullptr);
    // The script goes first because rmdir removes only an empty folder.
    std::remove(path_.c_str());
    rmdir(folder_.c_str());
  }
  // Writes the script over the one from the previous call and returns a pointer into path_, so use
  // the result before calling this again.
  const char* stand_in(const std::string& body) {
    path_ = folder_ + "/bwrap";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before it is made executable and run.
    std::ofstream(path_) << "#!/bin/sh\n" << body << "\n";
    chmod(path_.c_str(), 0755);
    return path_.c_str();
  }

  std::string folder_;
  std::string path_;
  struct sigaction saved_ {};
};

TEST_F(StandInBubblewrap, TheVerdictIsTheContainersWhateverSigchldWasAtStart) {
  const struct {
    const char* body;
    bool ignore_sigchld;
    bool usable;
  } cases[] = {
      {"exit 0", false, true},
      {"exit 0", true, true},
      {"echo 'bwrap: No permissions to create new namespace' >&2; exit 1", false, false},
      // The program was started with SIGCHLD ignored: the probe must still
      // read the container's refusal, not take a lost status for success.
      {"echo 'bwrap: No permissions to create new namespace' >&2; exit 1", true, false},
      {"exit 1", true, false},
  };
  // The switch is looked at before any container is tried, so a value inherited from the caller's
  // environment would keep the scripts from deciding the verdict.
  unsetenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
  for (const auto& c : cases) {
    // With SIG_IGN the kernel reaps children by itself and waitpid ends in ECHILD, which would
    // lose the script's exit code.
    signal(SIGCHLD, c.ignore_sigchld ? SIG_IGN : SIG_DFL);
    const SandboxVerdict verdict = probe_sandbox_with(stand_in(c.body));
    EXPECT_EQ(verdict.usable, c.usable) << c.body << (c.ignore_sigchld ? " (SIGCHLD ignored)" : "");
    // Only the scripts that print something have a fixed reason to compare; the silent refusal is
    // checked by its verdict alone.
    if (!c.usable && std::string(c.body).find("echo") != std::string::npos) {
      EXPECT_EQ(verdict.reason, "bwrap: No permissions to create new namespace") << c.body;
    }
  }
}

TEST_F(StandInBubblewrap, TheEnginesSwitchDecidesBeforeAnyContainer) {
  // The script would succeed, so the refusal further down can only come from the switch.
  const char* works = stand_in("exit 0");
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "0", 1);
  EXPECT_TRUE(probe_sandbox_with(works).usable) << "0 leaves the engine's sandbox on";
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  const SandboxVerdict off = probe_sandbox_with(works);
  EXPECT_FALSE(off.usable);
  EXPECT_EQ(off.reason, "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set");
  // The environment outlives the test, so the switch is cleared for the tests that follow.
  unsetenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
}

}  // namespace
}  // namespace pane::runtime
