// What killed writers leave behind, for the tests of the writers that clear it away.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace kx::testing {

// The pid of a child that has ended: reaped (no process has that pid), or not yet (a
// zombie, as a killed writer is until someone reaps it; the caller reaps it with waitpid).
pid_t pid_of_an_ended_child(bool reap);

// Two writers that have ended: one reaped, one a zombie until this is destroyed.
struct EndedWriters {
  EndedWriters();
  ~EndedWriters();
  EndedWriters(const EndedWriters&) = delete;
  EndedWriters& operator=(const EndedWriters&) = delete;
  pid_t zombie_pid;
  std::string gone;    // the reaped one's pid, as text
  std::string zombie;  // the zombie's
};

// A name in the writer's folder: a file (or a folder), whether the next writer removes it,
// and whether a live writer holds the file locked, as one whose pid looks gone from here
// does (another pid namespace, /proc mounted with hidepid).
struct Leftover {
  std::string name;
  bool folder;
  bool removed;
  bool locked = false;
};

// The leftovers made in a folder; the locks are held until this is destroyed.
class Leftovers {
 public:
  Leftovers(const std::string& folder, const std::vector<Leftover>& leftovers);
  ~Leftovers();
  Leftovers(const Leftovers&) = delete;
  Leftovers& operator=(const Leftovers&) = delete;
  std::vector<std::string> kept;  // sorted: the names that must stay

 private:
  std::vector<int> locks_;
};

// Whether someone holds the file at `path` locked, as a live writer holds its temporary file.
bool held_locked(const std::string& path);

}  // namespace kx::testing
