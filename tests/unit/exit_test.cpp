// The end of the process while workers still run: what they read must not
// be destroyed under them by the exit's static destructors. A child process
// exits while a thread keeps reading the per-process names and the app's
// base address; under the sanitizers a destroyed one is a use after free.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "bridge/access.hpp"
#include "bridge/scripts.hpp"

namespace pane::bridge {
namespace {

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

TEST(Exit, WorkersThatStillReadThePerProcessNamesSurviveTheExit) {
  for (int run = 0; run < 10; ++run) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(err[0]);
      dup2(err[1], STDERR_FILENO);
      std::atomic<bool> reading{false};
      std::thread([&reading] {
        std::size_t sum = 0;
        for (;;) {
          sum += event_delivery_fn_name().size() + listener_table_name().size();
          sum += is_local_url("pane://localhost/x") ? 1 : 0;
          reading.store(true);
          if (sum == 0) std::abort();  // keeps the reads
        }
      }).detach();
      while (!reading.load()) std::this_thread::yield();
      std::exit(0);
    }
    close(err[1]);
    const std::string text = read_all(err[0]);
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << ": status " << status;
    EXPECT_EQ(text, "") << "run " << run;
  }
}

}  // namespace
}  // namespace pane::bridge
