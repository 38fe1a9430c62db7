#include "platform/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "re");
  if (f == nullptr) return errno == ENOENT;
  char stat[512];
  const size_t n = std::fread(stat, 1, sizeof stat - 1, f);
  std::fclose(f);
  stat[n] = '\0';
  // "pid (name) state ...": the name may hold blanks and parentheses.
  const char* close = std::strrchr(stat, ')');
  return close != nullptr && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

void remove_leftovers(int folder_fd, const std::function<pid_t(std::string_view name)>& writer_of) {
  const int fd = ::dup(folder_fd);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  const pid_t me = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t writer = writer_of(entry->d_name);
    if (writer <= 0 || writer == me || !process_gone(writer)) continue;
    struct stat st;
    if (::fstatat(folder_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    ::unlinkat(folder_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace kx
