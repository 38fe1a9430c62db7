/*
 * Spawns the `true` program and returns its pid once it has ended: either reaped, so the pid names
 * no process, or waited on with WNOWAIT, so it stays a zombie.
 */
#include "tests/support/processes.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kx::testing {

pid_t pid_of_an_ended_child(bool reap) {
  pid_t pid = 0;
  char arg0[] = "true";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ), 0);
  if (reap) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return pid;
  }
  siginfo_t info{};
  EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  return pid;
}

}  // namespace kx::testing
