// Temporary files that a killed writer left behind: told apart by their names, which carry
// the writer's pid, and removed once that writer is gone. Plain POSIX, so the copy program
// links it without the rest of the layer.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string_view>

namespace kx {

// The writer's pid when `name` is exactly `head`, the pid, `middle`, a counter and `tail`
// (pid and counter in decimal digits, the pid of at most 9), else 0.
pid_t writer_in_name(std::string_view name, std::string_view head, std::string_view middle,
                     std::string_view tail);

// Whether the process has ended: no process has the pid, or it has ended and was not yet
// reaped by its parent (a killed writer's parent is often gone, and the reaper may be slow).
bool process_gone(pid_t pid);

// Removes the regular files of the folder for which `writer_of` names another process that
// has ended. Failures are ignored: a file that stays is only clutter.
void remove_leftovers(int folder_fd, const std::function<pid_t(std::string_view name)>& writer_of);

}  // namespace kx
