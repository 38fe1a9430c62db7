// The clean-up of killed writers' temporary files, shared by the file layer and the copy
// program: a file goes only when its writer is certainly gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/leftovers.h"
#include "tests/support/leftovers.h"
#include "tests/support/temp_folder.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

pid_t writer_of(std::string_view name) { return writer_in_name(name, "w.", ".", ""); }

// A writer's file stays for as long as the writer holds it open, even when its pid looks
// gone from here (a writer in another pid namespace); once it is closed the file goes.
TEST(Leftovers, AFileStaysWhileItsWriterHoldsItOpen) {
  TempFolder dir;
  const std::string name = "w." + std::to_string(testing::pid_of_an_ended_child(true)) + ".0";
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const int fd = create_locked(folder, name.c_str(), O_WRONLY, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_TRUE(testing::held_locked(dir / name));
  remove_leftovers(folder, writer_of);
  EXPECT_TRUE(fs::exists(dir / name));
  ::close(fd);
  remove_leftovers(folder, writer_of);
  EXPECT_FALSE(fs::exists(dir / name));

  // A name that is taken is never opened: the writer tries another.
  write_file(dir / "taken", "someone's");
  errno = 0;
  EXPECT_EQ(create_locked(folder, "taken", O_WRONLY, 0600), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_file(dir / "taken"), "someone's");
  ::close(folder);
}

// Another user's live writer, seen through a /proc that hides other users' processes
// (hidepid=2): its pid answers EPERM and it has no /proc entry. It counts as running, so
// its file stays even without a lock (a writer that takes none).
TEST(Leftovers, AWriterThisUserMayNotSeeCountsAsRunning) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a /proc of its own and become another user";
  TempFolder dir(false);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const pid_t writer = ::getpid();  // root's, and alive
  const std::string name = "w." + std::to_string(writer) + ".0";
  write_file(dir / name, "part of a table");
  enum : int { kRunning = 0, kCountedGone = 1, kRemoved = 2, kCannotArrange = 77 };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string writer_proc = "/proc/" + std::to_string(writer) + "/stat";
    const bool arranged = ::unshare(CLONE_NEWNS) == 0 &&
                          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                          ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") == 0 &&
                          ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
                          ::access(writer_proc.c_str(), F_OK) != 0;
    if (!arranged) ::_exit(kCannotArrange);
    int result = kRunning;
    if (process_gone(writer)) result |= kCountedGone;
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    remove_leftovers(folder, writer_of);
    if (::access((dir / name).c_str(), F_OK) != 0) result |= kRemoved;
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotArrange) GTEST_SKIP() << "this machine does not let the test hide /proc";
  EXPECT_EQ(WEXITSTATUS(status), kRunning);
  EXPECT_EQ(read_file(dir / name), "part of a table");
}

}  // namespace
}  // namespace kx
