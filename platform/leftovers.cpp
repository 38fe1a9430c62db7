#include "platform/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kx {
namespace {

// The length of the run of decimal digits at the start of `s`.
size_t digits_at(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  return n;
}

// Whether `fd` is a regular file and still the one under `name` in the folder: a clean-up
// may have removed the name, and another file may have taken it since.
bool still_named(int folder_fd, const char* name, int fd) {
  struct stat held;
  struct stat named;
  return ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink > 0 &&
         ::fstatat(folder_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Removes the regular file `name` when this process can lock it, which no live writer
// allows, and it is still the file under that name once locked.
void remove_unless_locked(int folder_fd, const char* name) {
  struct stat st;
  if (::fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  // Any open mode takes a lock; a file we may not read may still be one we may write.
  const int how = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(folder_fd, name, O_RDONLY | how);
  if (fd < 0 && errno == EACCES) fd = ::openat(folder_fd, name, O_WRONLY | how);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(folder_fd, name, fd)) ::unlinkat(folder_fd, name, 0);
  ::close(fd);
}

}  // namespace

pid_t writer_in_name(std::string_view name, std::string_view head, std::string_view middle,
                     std::string_view tail) {
  if (!name.starts_with(head) || !name.ends_with(tail) || name.size() < head.size() + tail.size())
    return 0;
  std::string_view rest = name.substr(head.size(), name.size() - head.size() - tail.size());
  const size_t pid_digits = digits_at(rest);
  if (pid_digits == 0 || pid_digits > 9) return 0;
  pid_t pid = 0;
  for (size_t i = 0; i < pid_digits; ++i) pid = pid * 10 + (rest[i] - '0');
  rest.remove_prefix(pid_digits);
  if (!rest.starts_with(middle)) return 0;
  rest.remove_prefix(middle.size());
  if (rest.empty() || digits_at(rest) != rest.size()) return 0;
  return pid;
}

bool process_gone(pid_t pid) {
  // EPERM: another user's process is there, though /proc may hide it (hidepid).
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  // There, or ended and not yet reaped: a zombie's state tells.
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "re");
  if (f == nullptr) return false;
  char stat[512];
  const size_t n = std::fread(stat, 1, sizeof stat - 1, f);
  std::fclose(f);
  stat[n] = '\0';
  // "pid (name) state ...": the name may hold blanks and parentheses.
  const char* close = std::strrchr(stat, ')');
  return close != nullptr && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

int create_locked(int folder_fd, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(folder_fd, name, flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  // A clean-up that got the lock first removes the file; one without flock on this file
  // system cannot lock it either, so the file is written unlocked.
  const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (taken || !still_named(folder_fd, name, fd)) {
    ::close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
}

void remove_leftovers(int folder_fd, const std::function<pid_t(std::string_view name)>& writer_of) {
  const int fd = ::dup(folder_fd);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  ::rewinddir(dir);  // the copy shares its read position with `folder_fd`: from the start
  const pid_t me = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t writer = writer_of(entry->d_name);
    if (writer <= 0 || writer == me || !process_gone(writer)) continue;
    remove_unless_locked(folder_fd, entry->d_name);
  }
  ::closedir(dir);
}

}  // namespace kx
