// A writer that is not root, for the tests of files shared between players: a forked child
// that takes another user's ids before it runs its part.
#pragma once
#include <sys/types.h>

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kx::testing {

struct Player {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;  // supplementary groups
};

// Only root can take another user's ids; false with a reason otherwise.
bool may_act_as_players(std::string& why_not);

// Runs `part` in a forked child under the player's ids and returns what it returned
// (0 to 99); 100 and up when the ids could not be taken or the child did not end normally.
int run_as(const Player& player, const std::function<int()>& part);

// Makes `folder` one that the group may write in and anyone may search.
void share_folder(const std::string& folder, gid_t group);

// A file's owner, group and mode bits (07777); all zero for a missing file.
struct Ownership {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const Ownership&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Ownership& o);
Ownership ownership_of(const std::string& path);
void set_ownership(const std::string& path, const Ownership& o);

}  // namespace kx::testing
