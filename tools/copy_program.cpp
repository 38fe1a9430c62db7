#include "tools/copy_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

namespace kx {
namespace {

// The temporary file being written, for the signal handler; empty when there is none.
char g_temporary[4096];

struct Options {
  bool replace = false;
  bool archive_only = false;
  std::string source;
  std::string destination;
};

std::string with_slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// "/Y" is a switch; "/home/..." is a path. Only arguments before the first path count.
bool looks_like_switch(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '/' && arg.find_first_of("/\\", 1) == std::string::npos;
}

std::optional<Options> parse(const std::vector<std::string>& args, std::ostream& err) {
  Options o;
  std::vector<std::string> paths;
  for (const std::string& arg : args) {
    if (paths.empty() && looks_like_switch(arg)) {
      std::string name = arg.substr(1);
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (name == "Y") {
        o.replace = true;
      } else if (name == "A") {
        o.archive_only = true;
      } else {
        err << "XCOPY: Invalid switch - " << arg << "\n";
        return std::nullopt;
      }
      continue;
    }
    paths.push_back(arg);
  }
  if (paths.size() != 2) {
    err << "XCOPY: Invalid number of parameters (a source file and a destination folder)\n";
    return std::nullopt;
  }
  o.source = with_slashes(paths[0]);
  o.destination = with_slashes(paths[1]);
  return o;
}

std::string error_text() { return std::strerror(errno); }

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool copy_contents(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!write_all(to, buffer, static_cast<size_t>(n))) return false;
  }
}

// Creates a new temporary file beside the target, with the source's permissions less the
// umask, as a new copy gets them. Its name is left in g_temporary.
int create_temporary(const std::string& folder, const std::string& name, mode_t source_mode) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".XCOPY-%d-%u", static_cast<int>(::getpid()), counter++);
    const std::string path = folder + "." + name + suffix;
    if (path.size() >= sizeof g_temporary) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(g_temporary, path.c_str(), path.size() + 1);
    const int fd = ::open(g_temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, source_mode & 0777);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) g_temporary[0] = '\0';
      return fd;
    }
  }
  g_temporary[0] = '\0';
  return -1;
}

// Moves the finished temporary file to `target`; without `replace` an existing target
// stays. Returns 0 or errno.
int move_into_place(const std::string& temporary, const std::string& target, bool replace) {
  if (replace) return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without no-replace renames: check, then rename.
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0) return EEXIST;
  return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // the file is in place either way; this only makes the rename durable
  ::close(fd);
}

void forget_temporary() { g_temporary[0] = '\0'; }

extern "C" void on_signal(int sig) {
  if (g_temporary[0] != '\0') ::unlink(g_temporary);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

void remove_temporary_copy_on_signals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, on_signal);
}

int run_copy_program(const std::vector<std::string>& args, std::ostream& err) {
  const std::optional<Options> parsed = parse(args, err);
  if (!parsed) return kCopyBadCommandLine;
  const Options& o = *parsed;

  struct stat source_st;
  if (::stat(o.source.c_str(), &source_st) != 0 || !S_ISREG(source_st.st_mode)) {
    err << "XCOPY: File not found - " << o.source << "\n";
    return kCopyNoSource;
  }
  // /A: a regular file always counts as having its archive attribute set, so it has no
  // further effect here.

  struct stat folder_st;
  if (o.destination.empty() || ::stat(o.destination.c_str(), &folder_st) != 0 ||
      !S_ISDIR(folder_st.st_mode)) {
    err << "XCOPY: Invalid path - " << o.destination << "\n";
    return kCopyBadCommandLine;
  }

  const std::string name = o.source.substr(o.source.find_last_of('/') + 1);
  std::string folder = o.destination;
  if (folder.back() != '/') folder += '/';
  const std::string target = folder + name;

  struct stat target_st;
  const bool target_exists = ::lstat(target.c_str(), &target_st) == 0;
  if (target_exists && S_ISDIR(target_st.st_mode)) {
    err << "XCOPY: Cannot replace a folder - " << target << "\n";
    return kCopyWriteFailed;
  }
  if (target_exists && !o.replace) {
    err << "XCOPY: Not replaced, /Y not given - " << target << "\n";
    return kCopyNotReplaced;
  }

  const int from = ::open(o.source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) {
    err << "XCOPY: Cannot read " << o.source << ": " << error_text() << "\n";
    return kCopyWriteFailed;
  }

  const int to = create_temporary(folder, name, source_st.st_mode);
  if (to < 0) {
    const std::string why = error_text();
    ::close(from);
    err << "XCOPY: Cannot write in " << o.destination << ": " << why << "\n";
    return kCopyWriteFailed;
  }
  const std::string temporary = g_temporary;

  bool ok = copy_contents(from, to);
  std::string why = ok ? "" : error_text();
  ::close(from);
  if (ok && ::fsync(to) != 0) ok = false, why = error_text();
  if (::close(to) != 0 && ok) ok = false, why = error_text();
  int moved = 0;
  if (ok) moved = move_into_place(temporary, target, o.replace);
  if (!ok || moved != 0) {
    ::unlink(temporary.c_str());
    forget_temporary();
    if (moved == EEXIST) {
      err << "XCOPY: Not replaced, /Y not given - " << target << "\n";
      return kCopyNotReplaced;
    }
    if (moved != 0) why = std::strerror(moved);
    err << "XCOPY: Cannot copy " << o.source << " to " << target << ": " << why << "\n";
    return kCopyWriteFailed;
  }
  forget_temporary();
  sync_folder(folder);
  return kCopyDone;
}

}  // namespace kx
