/*
 * Gives each test a temporary folder under TMPDIR or /tmp, optionally made the current directory
 * until destruction, plus byte-exact file read/write helpers and a way to lock files. Every
 * successful lock_file records its path in one process-wide set. unlock_file and the TempFolder
 * destructor consult that set, so locks left under a folder are undone before the folder is
 * removed.
 */
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace kx::testing {
namespace {

// Function-local static, so the set exists on first use by lock_file, unlock_file or the
// destructor.
std::set<std::string>& locked() {
  static std::set<std::string> s;
  return s;
}

bool set_immutable(const std::string& path, bool on, std::string& why_not) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why_not = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // Only the immutable bit changes; the file's other attribute bits are written back as read.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!ok) why_not = "running as root and this file system has no immutable attribute (" +
                     std::string(std::strerror(errno)) + "), so nothing can refuse root access";
  ::close(fd);
  return ok;
}

std::string parent_of(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

TempFolder::TempFolder(bool enter) {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp rewrites the six X's in place, hence the
  // writable buffer.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kxtest.XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  // Canonical form so the destructor's prefix test matches paths built from path_.
  path_ = std::filesystem::canonical(buf.data()).string();
  if (enter) {
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
  }
}

TempFolder::~TempFolder() {
  // Iterates a copy because unlock_file erases from the set; a locked file or read-only folder
  // would make remove_all fail.
  for (const auto& p : std::set<std::string>(locked()))
    if (p.rfind(path_, 0) == 0) unlock_file(p);
  std::error_code ec;
  // The error_code overloads keep the destructor from throwing.
  if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failed open also throws.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool lock_file(const std::string& path, std::string& why_not) {
  if (::geteuid() == 0) {
    if (!set_immutable(path, true, why_not)) return false;
  } else {
    ::chmod(path.c_str(), 0444);
    ::chmod(parent_of(path).c_str(), 0555);
  }
  locked().insert(path);
  return true;
}

void unlock_file(const std::string& path) {
  // erase returns 0 for a path not locked, so repeated or stray unlocks do nothing.
  if (!locked().erase(path)) return;
  if (::geteuid() == 0) {
    std::string ignored;
    set_immutable(path, false, ignored);
  } else {
    ::chmod(parent_of(path).c_str(), 0755);
    ::chmod(path.c_str(), 0644);
  }
}

}  // namespace kx::testing
