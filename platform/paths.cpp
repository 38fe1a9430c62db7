/*
 * Turns paths written with '\' into POSIX form, finds the running executable and its folder
 * through /proc/self/exe, and reads a whole file into bytes after converting its path the same
 * way.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <cstdio>

namespace kx::detail {

std::string native_path(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::string executable_path() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // A link that fills the whole buffer may be cut short, so it counts as unknown.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<size_t>(n));
  return buf;
}

std::string executable_folder() {
  std::string path = executable_path();
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  // For "/prog" the slash is at 0, giving "/" rather than empty.
  path.resize(slash == 0 ? 1 : slash);
  return path;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (path.empty()) return false;
  std::FILE* f = std::fopen(native_path(path).c_str(), "rb");
  if (!f) return false;
  bool ok = true;
  uint8_t buf[65536];
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    bytes.insert(bytes.end(), buf, buf + n);
    // A short read ends the loop; ferror tells failure from end of file.
    if (n < sizeof buf) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  return ok;
}

}  // namespace kx::detail
