/*
 * Runs test parts under another player's ids in a forked child, and reads or sets a file's owner,
 * group and mode. run_as folds every outcome into one exit code: the part's own result in 0 to 99,
 * 100 when fork fails, 101 when an id change fails, and 102 when the child is not reaped as
 * expected or ends by a signal.
 */
#include "tests/support/other_user.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>

namespace kx::testing {

bool may_act_as_players(std::string& why_not) {
  if (::geteuid() == 0) return true;
  why_not = "only root can run a part as another player";
  return false;
}

int run_as(const Player& player, const std::function<int()>& part) {
  const pid_t child = ::fork();
  if (child < 0) return 100;
  if (child == 0) {
    // Groups first: once the user id has changed, the groups can no longer be set.
    if (::setgroups(player.groups.size(), player.groups.data()) != 0 ||
        ::setresgid(player.gid, player.gid, player.gid) != 0 ||
        ::setresuid(player.uid, player.uid, player.uid) != 0)
      ::_exit(101);
    // Results out of range become 99 so they never pass for the 100-and-up codes; -1 and 150 both
    // give 99.
    const int code = part();
    ::_exit(code < 0 || code > 99 ? 99 : code);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 102;
  return WEXITSTATUS(status);
}

void share_folder(const std::string& folder, gid_t group) {
  EXPECT_EQ(::chown(folder.c_str(), 0, group), 0) << folder;
  EXPECT_EQ(::chmod(folder.c_str(), 0775), 0) << folder;
}

std::ostream& operator<<(std::ostream& out, const Ownership& o) {
  return out << o.uid << ":" << o.gid << " " << std::oct << "0" << o.mode << std::dec;
}

Ownership ownership_of(const std::string& path) {
  struct stat st {};
  // lstat reads a symlink's own owner rather than its target's.
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

void set_ownership(const std::string& path, const Ownership& o) {
  EXPECT_EQ(::chown(path.c_str(), o.uid, o.gid), 0) << path;
  // After the chown, which clears set-id bits.
  EXPECT_EQ(::chmod(path.c_str(), o.mode), 0) << path;
}

}  // namespace kx::testing
