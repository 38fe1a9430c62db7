#include "tools/copy_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/leftovers.h"

namespace kx {
namespace {

// The temporary file being written, for the signal handler: its name inside the folder
// g_folder_fd names; an empty name when there is none.
int g_folder_fd = -1;
char g_temporary[NAME_MAX + 1];

// Temporary files are named ".<file>.XCOPY-<pid>-<n>", so a later copy can tell its own
// leftovers from anything else and whether the process that wrote one is still there.
constexpr char kTemporaryMark[] = ".XCOPY-";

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

// The pid in a name of our temporary files, ".<file>.XCOPY-<pid>-<n>", or 0 when the name
// is not one of them.
pid_t writer_of(std::string_view name) {
  const size_t mark = name.rfind(kTemporaryMark);
  if (name.empty() || name[0] != '.' || mark == std::string_view::npos || mark < 2) return 0;
  return writer_in_name(name, name.substr(0, mark + sizeof kTemporaryMark - 1), "-", "");
}

// Creates a new temporary file in the folder, with the source's permissions less the
// umask, as a new copy gets them, locked while its descriptor is open. Its name is left in
// g_temporary.
int create_temporary(int folder_fd, const std::string& name, mode_t source_mode) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%s%d-%u", kTemporaryMark, static_cast<int>(::getpid()),
                  counter++);
    const std::string temporary = "." + name + suffix;
    if (temporary.size() >= sizeof g_temporary) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
    g_folder_fd = folder_fd;
    const int fd = create_locked(folder_fd, g_temporary, O_WRONLY, source_mode & 0777);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) g_temporary[0] = '\0';
      return fd;
    }
  }
  g_temporary[0] = '\0';
  return -1;
}

void forget_temporary() { g_temporary[0] = '\0'; }

// Moves the finished temporary file onto `name`; without `replace` an existing file
// stays. Returns 0 or errno.
int move_into_place(int folder_fd, const char* temporary, const std::string& name, bool replace) {
  if (replace) return ::renameat(folder_fd, temporary, folder_fd, name.c_str()) == 0 ? 0 : errno;
  if (::renameat2(folder_fd, temporary, folder_fd, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without no-replace renames: check, then rename.
  struct stat st;
  if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(folder_fd, temporary, folder_fd, name.c_str()) == 0 ? 0 : errno;
}

extern "C" void on_signal(int sig) {
  if (g_temporary[0] != '\0') ::unlinkat(g_folder_fd, g_temporary, 0);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Closes the descriptors of one copy whichever way it ends.
struct Descriptors {
  int source = -1;
  int folder = -1;
  int temporary = -1;
  ~Descriptors() {
    for (int fd : {temporary, source, folder})
      if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void remove_temporary_copy_on_signals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, on_signal);
}

int run_copy_program(const std::vector<std::string>& args, std::ostream& err) {
  const std::optional<Options> parsed = parse(args, err);
  if (!parsed) return kCopyBadCommandLine;
  const Options& o = *parsed;
  Descriptors fds;

  struct stat source_st;
  if (::stat(o.source.c_str(), &source_st) != 0 || !S_ISREG(source_st.st_mode)) {
    err << "XCOPY: File not found - " << o.source << "\n";
    return kCopyNoSource;
  }
  // /A: a regular file always counts as having its archive attribute set, so it has no
  // further effect here.

  // Everything in the destination is reached through the folder itself, so the
  // temporary file's longer name never makes a path the system cannot take.
  if (!o.destination.empty())
    fds.folder = ::open(o.destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fds.folder < 0) {
    err << "XCOPY: Invalid path - " << o.destination << "\n";
    return kCopyBadCommandLine;
  }

  const std::string name = o.source.substr(o.source.find_last_of('/') + 1);
  const std::string target = o.destination + (o.destination.back() == '/' ? "" : "/") + name;

  struct stat target_st;
  const bool target_exists = ::fstatat(fds.folder, name.c_str(), &target_st, AT_SYMLINK_NOFOLLOW) == 0;
  if (target_exists && S_ISDIR(target_st.st_mode)) {
    err << "XCOPY: Cannot replace a folder - " << target << "\n";
    return kCopyWriteFailed;
  }
  if (target_exists && !o.replace) {
    err << "XCOPY: Not replaced, /Y not given - " << target << "\n";
    return kCopyNotReplaced;
  }

  fds.source = ::open(o.source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fds.source < 0 || ::fstat(fds.source, &source_st) != 0) {
    err << "XCOPY: Cannot read " << o.source << ": " << error_text() << "\n";
    return kCopyWriteFailed;
  }
  // The source reached through a link to the destination (or the destination through a
  // link to the source) is already in place.
  struct stat same_st;
  if (target_exists && ::fstatat(fds.folder, name.c_str(), &same_st, 0) == 0 &&
      same_st.st_dev == source_st.st_dev && same_st.st_ino == source_st.st_ino)
    return kCopyDone;

  remove_leftovers(fds.folder, writer_of);
  fds.temporary = create_temporary(fds.folder, name, source_st.st_mode);
  if (fds.temporary < 0) {
    err << "XCOPY: Cannot write in " << o.destination << ": " << error_text() << "\n";
    return kCopyWriteFailed;
  }

  bool ok = copy_contents(fds.source, fds.temporary);
  std::string why = ok ? "" : error_text();
  if (ok && ::fsync(fds.temporary) != 0) ok = false, why = error_text();
  // The temporary file stays open, and so locked, until it is in place or removed: a
  // copy into the same folder that cannot see this process must not take it meanwhile.
  int moved = 0;
  if (ok) moved = move_into_place(fds.folder, g_temporary, name, o.replace);
  if (!ok || moved != 0) {
    ::unlinkat(fds.folder, g_temporary, 0);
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
  ::fsync(fds.folder);  // the file is in place either way; this only makes the rename durable
  return kCopyDone;
}

}  // namespace kx
