// Processes for tests of what a killed writer leaves behind.
#pragma once
#include <sys/types.h>

namespace kx::testing {

// The pid of a child that has ended: reaped (no process has that pid), or not yet (a
// zombie, as a killed writer is until someone reaps it; the caller reaps it with waitpid).
pid_t pid_of_an_ended_child(bool reap);

}  // namespace kx::testing
