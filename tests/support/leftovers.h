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

// A name in the writer's folder: a file (or a folder), and whether the next writer removes it.
struct Leftover {
  std::string name;
  bool folder;
  bool removed;
};

// Makes every leftover in `folder`; returns, sorted, the names that must stay.
std::vector<std::string> make_leftovers(const std::string& folder, const std::vector<Leftover>& leftovers);

}  // namespace kx::testing
