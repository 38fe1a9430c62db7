// Temporary files of writers that were killed before their rename: told apart by their
// names, which carry the writer's pid, and removed once that writer is certainly gone.
// A writer holds an exclusive flock on its temporary file from its creation until after
// the rename, and the clean-up removes only a file it can lock itself: a live writer that
// this process cannot see (another pid namespace, /proc mounted with hidepid) keeps its
// file. Plain POSIX and flock, so the copy program links it without the rest of the layer.
// It cannot protect the files of writers that take no lock, when their pid looks free
// here; on a file system without flock nothing is removed.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string_view>

namespace kx {

// The writer's pid when `name` is exactly `head`, the pid, `middle`, a counter and `tail`
// (pid and counter in decimal digits, the pid of at most 9), else 0.
pid_t writer_in_name(std::string_view name, std::string_view head, std::string_view middle,
                     std::string_view tail);

// Whether the process has certainly ended: no process has the pid, or it has ended and was
// not yet reaped by its parent (a killed writer's parent is often gone, and the reaper may
// be slow). A process this one may not signal or look at counts as running.
bool process_gone(pid_t pid);

// Creates the new file `name` in the folder (open flags `flags` plus O_CREAT | O_EXCL) and
// locks it for as long as the returned descriptor stays open. Returns -1 with errno set when
// that fails; errno is EEXIST also when a clean-up took the name away before the lock held,
// so the caller tries another name either way.
int create_locked(int folder_fd, const char* name, int flags, mode_t mode);

// Removes the regular files of the folder for which `writer_of` names another process that
// has ended and that nobody holds locked. Failures are ignored: a file that stays is only
// clutter.
void remove_leftovers(int folder_fd, const std::function<pid_t(std::string_view name)>& writer_of);

}  // namespace kx
