/*
 * Sets up what killed writers leave behind, for tests: children of the `true` program that have
 * ended, either reaped or kept as zombies, and files or folders in a writer's folder, some held
 * under an exclusive flock. EndedWriters reaps its zombie when it is destroyed. Leftovers closes
 * its lock descriptors when it is destroyed, so each must outlive the writer run it serves.
 */
#include "tests/support/leftovers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/support/temp_folder.h"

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
  // WNOWAIT waits for the exit but leaves the child unreaped, so its pid stays a zombie's until
  // someone calls waitpid.
  EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  return pid;
}

// Members start in declaration order, so zombie_pid is set before zombie turns it into text.
EndedWriters::EndedWriters()
    : zombie_pid(pid_of_an_ended_child(false)),
      gone(std::to_string(pid_of_an_ended_child(true))),
      zombie(std::to_string(zombie_pid)) {}

EndedWriters::~EndedWriters() { ::waitpid(zombie_pid, nullptr, 0); }

Leftovers::Leftovers(const std::string& folder, const std::vector<Leftover>& leftovers) {
  for (const Leftover& l : leftovers) {
    const std::string path = folder + "/" + l.name;
    if (l.folder) EXPECT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
    else write_file(path, "part of an old file");
    if (!l.removed) kept.push_back(l.name);
    if (!l.locked) continue;
    // An open file description of its own: the lock stands against the writer under test
    // even in this process.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << path;
    locks_.push_back(fd);
  }
  std::sort(kept.begin(), kept.end());
}

Leftovers::~Leftovers() {
  for (const int fd : locks_) ::close(fd);
}

bool held_locked(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  // A fresh open file description conflicts with any other description's lock, even one held in
  // this process; a lock this call does get is dropped by the close below.
  const bool refused = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  EXPECT_TRUE(!refused || errno == EWOULDBLOCK) << path << ": " << std::strerror(errno);
  ::close(fd);
  return refused;
}

}  // namespace kx::testing
