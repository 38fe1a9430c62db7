#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core.h"
#include "platform/internal.h"
#include "platform/leftovers.h"
#include "platform/paths.h"
#include "platform/strings.h"

namespace kx {
namespace {

constexpr int kEndOfFileByte = 26;
constexpr size_t kReadChunk = 64 * 1024;
// A text field keeps at most this many bytes; the rest of an absurdly long field is
// read past and dropped, so a huge file cannot exhaust memory.
constexpr size_t kMaxFieldBytes = 16u * 1024 * 1024;

struct OpenFile {
  int fd = -1;
  int32_t mode = 0;
  // Input: a read buffer over the file, made at the first read and left unfilled, so a
  // small file costs no more memory than its bytes touch.
  std::unique_ptr<uint8_t[]> buf;
  size_t pos = 0;
  size_t len = 0;
  bool raw_end = false;  // the file itself has no more bytes
  bool ended = false;    // a byte 26 was met: the file reads as ended from then on
  // A replacement (open_file_replacing): the bytes go to `temp`, which takes the place of
  // `target` only at an explicit close after every write went through.
  std::string target;
  std::string temp;
  bool write_failed = false;
  // The mode the replacement takes at the close: set any earlier, the set-id bits would be
  // cleared by the writes of a writer that is not root.
  std::optional<mode_t> mode_at_close;
};

std::map<FileNumber, OpenFile> g_files;
unsigned g_temp_counter = 0;

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);  // no retry on EINTR: on Linux the descriptor is gone anyway
}

// The error number of a failed write, flush or rename.
int write_error(int err) { return err == EACCES || err == EPERM ? 70 : 68; }

// Makes a rename in the folder of `path` last through a crash.
void sync_folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  close_fd(fd);
}

// Closes `f`. A replacement that `commit`s and whose writes all went through is flushed
// and renamed over its target; otherwise its temporary file goes and the target stays as
// it was. Returns 0, or the error number when the flush or the rename failed.
int release(OpenFile& f, bool commit) {
  if (f.temp.empty()) {
    close_fd(f.fd);
    return 0;
  }
  commit = commit && !f.write_failed;
  int err = 0;
  if (commit && f.mode_at_close) ::fchmod(f.fd, *f.mode_at_close);
  if (commit && ::fsync(f.fd) != 0) err = errno;
  // The descriptor holds the temporary file's lock: it stays open until the file is in
  // place or gone, so no other writer's clean-up takes it away meanwhile.
  if (commit && err == 0 && ::rename(f.temp.c_str(), f.target.c_str()) != 0) err = errno;
  if (!commit || err != 0) ::unlink(f.temp.c_str());
  close_fd(f.fd);
  if (!commit || err != 0) return err != 0 ? write_error(err) : 0;
  sync_folder_of(f.target);
  return 0;
}

// --- input buffer -----------------------------------------------------------------------

// The next byte of the file itself, or -1 at its end.
int raw_peek(OpenFile& f) {
  if (f.pos < f.len) return f.buf[f.pos];
  if (f.raw_end) return -1;
  if (!f.buf) f.buf = std::make_unique_for_overwrite<uint8_t[]>(kReadChunk);
  ssize_t n;
  do {
    n = ::read(f.fd, f.buf.get(), kReadChunk);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {  // a read error ends the input like the end of the file
    f.raw_end = true;
    f.pos = f.len = 0;
    return -1;
  }
  f.pos = 0;
  f.len = static_cast<size_t>(n);
  return f.buf[0];
}

// The next byte as the readers see it: a byte 26 ends the file for good.
int peek(OpenFile& f) {
  if (f.ended) return -1;
  const int c = raw_peek(f);
  if (c == kEndOfFileByte) {
    f.ended = true;
    return -1;
  }
  return c;
}

void advance(OpenFile& f) { ++f.pos; }

bool ends_field(int c) { return c < 0 || c == ',' || c == '\r' || c == '\n'; }

// A comma, or one line end: CR, LF, CR LF or LF CR.
void consume_separator(OpenFile& f) {
  const int c = peek(f);
  if (c == ',') {
    advance(f);
  } else if (c == '\r') {
    advance(f);
    if (peek(f) == '\n') advance(f);
  } else if (c == '\n') {
    advance(f);
    if (peek(f) == '\r') advance(f);
  }
}

// Moves on to the first byte that `stop` accepts or the end, a buffer at a time, and
// keeps what it passed in `out` (when given, up to the field limit). Returns that byte.
template <class Stop>
int take_until(OpenFile& f, Text* out, Stop stop) {
  for (;;) {
    const int c = peek(f);
    if (c < 0 || stop(c)) return c;
    size_t i = f.pos;
    while (i < f.len && f.buf[i] != kEndOfFileByte && !stop(f.buf[i])) ++i;
    if (out && out->size() < kMaxFieldBytes) {
      const size_t n = std::min(i - f.pos, kMaxFieldBytes - out->size());
      out->append(reinterpret_cast<const char*>(f.buf.get() + f.pos), n);
    }
    f.pos = i;
  }
}

Text read_text_field(OpenFile& f) {
  int c = peek(f);
  while (c == ' ' || c == '\t') {
    advance(f);
    c = peek(f);
  }
  if (c < 0) {
    raise_runtime_error(62);
    return {};
  }
  Text out;
  if (c == '"') {
    advance(f);
    if (take_until(f, &out, [](int b) { return b == '"'; }) == '"') advance(f);
    take_until(f, nullptr, ends_field);
  } else {
    take_until(f, &out, ends_field);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  }
  consume_separator(f);
  return out;
}

// Decimal digits kept for the conversion; beyond them only whether any was non-zero
// matters for rounding.
constexpr size_t kMaxSignificant = 800;

struct NumberText {
  bool negative = false;
  std::string digits;     // significant digits, from the first non-zero one
  bool dropped_nonzero = false;
  int64_t scale = 0;      // power of ten to apply to `digits` read as an integer
  int64_t exponent = 0;   // the written exponent, saturated
  bool exponent_negative = false;

  void add_digit(int d, bool after_point) {
    if (digits.empty() && d == '0') {
      if (after_point) --scale;
      return;
    }
    if (digits.size() < kMaxSignificant) {
      digits += static_cast<char>(d);
      if (after_point) --scale;
    } else {
      if (d != '0') dropped_nonzero = true;
      if (!after_point) ++scale;
    }
  }

  // The value, or false when it lies beyond the 32-bit float range.
  bool value(float& out) const {
    if (digits.empty()) {
      out = 0;
      return true;
    }
    std::string s = negative ? "-" : "";
    s += digits;
    int64_t e = scale + (exponent_negative ? -exponent : exponent);
    if (dropped_nonzero) {  // one more digit keeps the rounding of what was dropped
      s += '1';
      --e;
    }
    s += 'e';
    s += std::to_string(e);
    const float v = std::strtof(s.c_str(), nullptr);
    if (std::isinf(v)) return false;
    out = v;
    return true;
  }
};

bool is_digit_of(int c, int base) {
  if (c >= '0' && c <= '9') return c - '0' < base;
  if (base == 16) return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  return false;
}

int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// "&H" or "&O" and their digits; the '&' has been read.
bool read_based(OpenFile& f, float& out) {
  int c = peek(f);
  int base = 0;
  if (c == 'H' || c == 'h') base = 16;
  if (c == 'O' || c == 'o') base = 8;
  out = 0;
  if (base == 0) return true;
  advance(f);
  unsigned __int128 v = 0;
  bool overflow = false;
  const unsigned __int128 limit = ~static_cast<unsigned __int128>(0) / static_cast<unsigned>(base);
  for (c = peek(f); is_digit_of(c, base); c = peek(f)) {
    if (v > limit) overflow = true;
    if (!overflow) v = v * static_cast<unsigned>(base) + static_cast<unsigned>(digit_value(c));
    advance(f);
  }
  if (overflow) return false;
  const float r = static_cast<float>(v);
  if (std::isinf(r)) return false;
  out = r;
  return true;
}

// Sign, digits, point, digits, exponent (E or D) with sign and digits.
bool read_decimal(OpenFile& f, float& out) {
  NumberText n;
  int c = peek(f);
  if (c == '+' || c == '-') {
    n.negative = c == '-';
    advance(f);
    c = peek(f);
  }
  bool after_point = false;
  for (;; c = peek(f)) {
    if (c >= '0' && c <= '9') {
      n.add_digit(c, after_point);
    } else if (c == '.' && !after_point) {
      after_point = true;
    } else {
      break;
    }
    advance(f);
  }
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    advance(f);
    c = peek(f);
    if (c == '+' || c == '-') {
      n.exponent_negative = c == '-';
      advance(f);
      c = peek(f);
    }
    for (; c >= '0' && c <= '9'; c = peek(f)) {
      if (n.exponent < 1000000000) n.exponent = n.exponent * 10 + (c - '0');
      advance(f);
    }
  }
  return n.value(out);
}

float read_number_field(OpenFile& f) {
  int c = peek(f);
  while (c == ' ') {
    advance(f);
    c = peek(f);
  }
  if (c < 0) {
    raise_runtime_error(62);
    return 0;
  }
  float value = 0;
  bool in_range;
  if (c == '&') {
    advance(f);
    in_range = read_based(f, value);
  } else {
    in_range = read_decimal(f, value);
  }
  c = peek(f);
  bool ended_by_blanks = false;
  if (c == ' ') {
    while (c == ' ') {
      advance(f);
      c = peek(f);
    }
    // Blanks before anything but a separator end the field where they stop.
    ended_by_blanks = !ends_field(c);
  }
  if (!ended_by_blanks) {
    take_until(f, nullptr, ends_field);
    consume_separator(f);
  }
  if (!in_range) {
    raise_runtime_error(6);
    return 0;
  }
  return value;
}

// --- open -------------------------------------------------------------------------------

bool is_regular_file(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool folder_of_exists(const std::string& native) {
  const size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return true;
  return is_folder(slash == 0 ? "/" : native.substr(0, slash));
}

int open_error(int err, const std::string& native) {
  switch (err) {
    case ENOENT:
      return folder_of_exists(native) ? 53 : 76;
    case ENOTDIR:
    case ELOOP:
      return 76;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EBUSY:
    case EAGAIN:
      return 70;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return 64;
    case ENXIO:
    case ENODEV:
    case EIO:
    case ENOSPC:
    case EDQUOT:
    case ENOMEDIUM:
      return 68;
    default:
      return 53;
  }
}

// The kernel's own bound on the links in one path.
constexpr int kMaxLinks = 40;

// Makes `path` name the file that its links lead to, so that a replacement writes through
// them, even to a file not there yet (where realpath gives up). A relative link counts
// from the link's own folder. False, with errno ELOOP, for a chain longer than the bound;
// anything else wrong with the path is left for the open to report.
bool follow_links(std::string& path) {
  std::vector<char> buf(4096);
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (links == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    ssize_t n;
    while ((n = ::readlink(path.c_str(), buf.data(), buf.size())) == static_cast<ssize_t>(buf.size()))
      buf.resize(buf.size() * 2);
    if (n <= 0) return true;
    const std::string to(buf.data(), static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    if (to.front() == '/' || slash == std::string::npos)
      path = to;
    else
      path = path.substr(0, slash + 1) + to;
  }
}

// Gives the new file `fd` the old one's owner and group, as far as the writer may (only
// root gives a file away, anyone may give one of theirs to a group they are in), and
// returns the mode it is to have.
mode_t keep_owner(int fd, const struct stat& old) {
  const bool group_kept = ::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, -1, old.st_gid) == 0;
  mode_t mode = old.st_mode & 07777;
  // The group bits were meant for the old group: the writer's own gets no more than anyone.
  if (!group_kept) mode &= ~(S_ISGID | (S_IRWXG & ~(mode << 3)));
  return mode;
}

OpenFile* find_file(FileNumber number) {
  auto it = g_files.find(number);
  return it == g_files.end() ? nullptr : &it->second;
}

// The open input file under `number`, or nullptr after raising 52 or 54.
OpenFile* input_file(FileNumber number) {
  OpenFile* f = find_file(number);
  if (!f) {
    raise_runtime_error(52);
    return nullptr;
  }
  if (f->mode != kFileInput) {
    raise_runtime_error(54);
    return nullptr;
  }
  return f;
}

bool write_all(int fd, const char* p, size_t n, int& err) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// --- wildcards --------------------------------------------------------------------------

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// '*' any run of bytes, '?' any one byte; everything else stands for itself.
bool wildcard_match(const char* pat, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pat == '?' || (*pat != '*' && *pat == *name)) {
      ++pat;
      ++name;
    } else if (*pat == '*') {
      star = pat++;
      resume = name;
    } else if (star) {
      pat = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  return *pat == '\0';
}

// 55 when access is refused, 53 for anything else; 0 when it worked.
int delete_one(const std::string& native) {
  if (::unlink(native.c_str()) == 0) return 0;
  switch (errno) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
      return 55;
    default:
      return 53;
  }
}

// --- special folders --------------------------------------------------------------------

std::string home_folder() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string with_separator(std::string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

// XDG_DESKTOP_DIR from the user-dirs file: "$HOME/..." or an absolute path.
std::string desktop_from_user_dirs(const std::string& home) {
  std::string file;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/')
    file = std::string(c) + "/user-dirs.dirs";
  else if (!home.empty())
    file = home + "/.config/user-dirs.dirs";
  else
    return {};
  std::ifstream in(file);
  std::string line;
  const std::string key = "XDG_DESKTOP_DIR=";
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, key.size(), key) != 0) continue;
    std::string v = line.substr(i + key.size());
    while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.pop_back();
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') continue;
    v = v.substr(1, v.size() - 2);
    std::string path;
    for (size_t k = 0; k < v.size(); ++k) {  // the format allows \" and \\ escapes
      if (v[k] == '\\' && k + 1 < v.size()) ++k;
      path += v[k];
    }
    if (path.rfind("$HOME", 0) == 0) {
      if (home.empty()) return {};
      path = home + path.substr(5);
    }
    if (path.empty() || path.front() != '/') return {};
    return path;
  }
  return {};
}

// False after raising 52 for a number below 1 or 55 for one in use.
bool number_available(FileNumber number) {
  if (number < 1) {
    raise_runtime_error(52);
    return false;
  }
  if (g_files.count(number)) {
    raise_runtime_error(55);
    return false;
  }
  return true;
}

// False after raising 64 for a name that no file can have.
bool usable_name(const Text& name) {
  if (name.empty() || name.find('\0') != Text::npos) {
    raise_runtime_error(64);
    return false;
  }
  return true;
}

}  // namespace

namespace detail {

// At program end (and for a fresh program): a replacement nobody closed is dropped.
void close_all_files() {
  for (auto& [n, f] : g_files) release(f, false);
  g_files.clear();
}

// A new program starts with no file open.
void reset_files() { close_all_files(); }

}  // namespace detail

// --- files ------------------------------------------------------------------------------

void open_file(const Text& name, int32_t mode, FileNumber number) {
  if (detail::inert()) return;
  if (!number_available(number)) return;
  int flags;
  switch (mode) {
    case kFileInput: flags = O_RDONLY; break;
    case kFileOutput: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case kFileAppend: flags = O_WRONLY | O_CREAT | O_APPEND; break;
    case kFileRandom:
    case kFileBinary: flags = O_RDWR | O_CREAT; break;
    default: raise_runtime_error(54); return;
  }
  if (!usable_name(name)) return;
  const std::string native = detail::native_path(name);
  // Non-blocking only while opening, so a FIFO without a partner cannot hang the program.
  int fd;
  do {
    fd = ::open(native.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    raise_runtime_error(open_error(errno, native));
    return;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close_fd(fd);
    raise_runtime_error(70);
    return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  OpenFile& f = g_files[number];
  f.fd = fd;
  f.mode = mode;
  if (mode == kFileInput) peek(f);  // a first byte 26 is the end of the file at once
}

void open_file_replacing(const Text& name, FileNumber number) {
  if (detail::inert()) return;
  if (!number_available(number)) return;
  if (!usable_name(name)) return;
  std::string target = detail::native_path(name);
  // From the root: the program may change folder before the close renames the file.
  if (!target.empty() && target.front() != '/') {
    const Text here = current_folder();
    if (!here.empty()) target = (here.back() == '/' ? here : here + "/") + target;
  }
  // Through a link to the file it names, so that the link stays.
  if (!follow_links(target)) {
    raise_runtime_error(open_error(errno, target));
    return;
  }
  // May the file be written? Asked as an open for output would ask, without emptying it.
  int probe;
  do {
    probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  } while (probe < 0 && errno == EINTR);
  if (probe < 0 && errno != ENOENT) {
    raise_runtime_error(open_error(errno, target));
    return;
  }
  struct stat old {};
  const bool existed = probe >= 0;
  if (existed) {
    if (::fstat(probe, &old) != 0) {
      close_fd(probe);
      raise_runtime_error(70);
      return;
    }
    if (!S_ISREG(old.st_mode)) {  // a device or a pipe holds nothing to keep: written as is
      ::fcntl(probe, F_SETFL, ::fcntl(probe, F_GETFL) & ~O_NONBLOCK);
      OpenFile& f = g_files[number];
      f.fd = probe;
      f.mode = kFileOutput;
      return;
    }
    close_fd(probe);
  }
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Temporary files are named ".<file>.<pid>.<n>.tmp": those of writers killed before their
  // rename are removed here, when the file is next rewritten.
  const std::string head = "." + base + ".";
  const char* folder_name = folder.empty() ? "." : folder.c_str();
  int folder_fd = ::open(folder_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0)  // a folder we may write in but not list: nothing to clear away
    folder_fd = ::open(folder_name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) {
    raise_runtime_error(open_error(errno, target));
    return;
  }
  remove_leftovers(folder_fd, [&](std::string_view name) { return writer_in_name(name, head, ".", ".tmp"); });
  std::string temp;
  int fd = -1;
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && fd < 0 && err == EEXIST; ++attempt) {
    temp = head + std::to_string(::getpid()) + "." + std::to_string(g_temp_counter++) + ".tmp";
    // Private until the close gives it the old file's mode: a reader that opened it
    // sooner could still read what is written later.
    fd = create_locked(folder_fd, temp.c_str(), O_WRONLY, existed ? 0600 : 0666);
    if (fd < 0) err = errno;
  }
  close_fd(folder_fd);
  temp = folder + temp;
  if (fd < 0) {
    raise_runtime_error(open_error(err, temp));
    return;
  }
  OpenFile& f = g_files[number];
  if (existed) f.mode_at_close = keep_owner(fd, old);
  f.fd = fd;
  f.mode = kFileOutput;
  f.target = target;
  f.temp = temp;
}

void close_file(FileNumber number) {
  if (detail::inert()) return;
  auto it = g_files.find(number);
  if (it == g_files.end()) return;
  const int err = release(it->second, true);
  g_files.erase(it);
  if (err) raise_runtime_error(err);
}

void close_file() {
  if (detail::inert()) return;
  int err = 0;
  for (auto& [n, f] : g_files)
    if (const int e = release(f, true); e && !err) err = e;
  g_files.clear();
  if (err) raise_runtime_error(err);
}

void file_print(FileNumber number, const Text& text, bool new_line) {
  if (detail::inert()) return;
  OpenFile* f = find_file(number);
  if (!f) {
    raise_runtime_error(52);
    return;
  }
  if (f->mode != kFileOutput && f->mode != kFileAppend) {
    raise_runtime_error(54);
    return;
  }
  std::string bytes = text;
  if (new_line) bytes += "\r\n";
  // Written through at once: nothing waits in a buffer when the program is stopped.
  int err = 0;
  if (!write_all(f->fd, bytes.data(), bytes.size(), err)) {
    f->write_failed = true;
    raise_runtime_error(write_error(err));
  }
}

Text file_input_string(FileNumber number) {
  if (detail::inert()) return {};
  OpenFile* f = input_file(number);
  return f ? read_text_field(*f) : Text();
}

float file_input_number(FileNumber number) {
  if (detail::inert()) return 0;
  OpenFile* f = input_file(number);
  return f ? read_number_field(*f) : 0.0f;
}

TruthValue file_at_end(FileNumber number) {
  if (detail::inert()) return kFalse;
  OpenFile* f = find_file(number);
  if (!f) {
    raise_runtime_error(52);
    return kFalse;
  }
  if (f->mode == kFileInput) {
    // A byte 26 waiting at the read position ends the file as surely as one a read met:
    // otherwise "60,0" CR LF 26 would read a phantom record, while LF 26 would not.
    const int next = raw_peek(*f);
    if (next == 26) f->ended = true;
    return truth(f->ended || next < 0);
  }
  const off_t at = ::lseek(f->fd, 0, SEEK_CUR);
  struct stat st;
  if (at < 0 || ::fstat(f->fd, &st) != 0) return kTrue;
  return truth(at >= st.st_size);
}

// --- folders ----------------------------------------------------------------------------

void change_folder(const Text& path) {
  if (detail::inert()) return;
  const std::string native = detail::native_path(path);
  if (native.empty() || native.find('\0') != std::string::npos || ::chdir(native.c_str()) != 0)
    raise_runtime_error(76);
}

void make_folder(const Text& path) {
  if (detail::inert()) return;
  const std::string native = detail::native_path(path);
  if (native.empty() || native.find('\0') != std::string::npos) {
    raise_runtime_error(76);
    return;
  }
  if (::mkdir(native.c_str(), 0777) != 0) raise_runtime_error(errno == EEXIST ? 75 : 76);
}

void delete_files(const Text& pattern) {
  if (detail::inert()) return;
  const std::string native = detail::native_path(pattern);
  if (native.empty() || native.find('\0') != std::string::npos) {
    raise_runtime_error(53);
    return;
  }
  const size_t slash = native.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : native.substr(0, slash + 1);
  const std::string last = slash == std::string::npos ? native : native.substr(slash + 1);

  if (!has_wildcards(last)) {
    if (!is_regular_file(native)) {
      raise_runtime_error(53);
      return;
    }
    if (int e = delete_one(native)) raise_runtime_error(e);
    return;
  }

  std::vector<std::string> matches;
  if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
    while (const dirent* ent = ::readdir(d)) {
      const std::string n = ent->d_name;
      if (n == "." || n == ".." || !wildcard_match(last.c_str(), n.c_str())) continue;
      if (is_regular_file(dir + n)) matches.push_back(dir + n);
    }
    ::closedir(d);
  }
  if (matches.empty()) {
    raise_runtime_error(53);
    return;
  }
  // Every match that can go goes; the first refusal is the error.
  for (const auto& m : matches)
    if (int e = delete_one(m)) raise_runtime_error(e);
}

TruthValue file_exists(const Text& path) {
  if (detail::inert()) return kFalse;
  if (path.empty() || path.find('\0') != Text::npos) return kFalse;
  return truth(is_regular_file(detail::native_path(path)));
}

TruthValue folder_exists(const Text& path) {
  if (detail::inert()) return kFalse;
  if (path.empty() || path.find('\0') != Text::npos) return kFalse;
  return truth(is_folder(detail::native_path(path)));
}

Text current_folder() {
  if (detail::inert()) return {};
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) return Text(buf.data());
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
}

// Creates `path` and any missing parents; failures are left for the caller's next step.
void make_folders(const std::string& path, mode_t mode) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (!is_folder(part)) ::mkdir(part.c_str(), mode);
  }
}

Text special_folder(const Text& kind) {
  if (detail::inert()) return {};
  const std::string k = string_upper(kind);
  const std::string home = home_folder();
  if (k == "APPDATA" || k == "APPLICATION DATA" || k == "PROGRAM DATA" || k == "DATA") {
    std::string data;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
      data = with_separator(x);
    else if (!home.empty())
      data = with_separator(home) + ".local/share/";
    else
      return "./";
    // A user's data folder always exists on the desktops this layer stands in for; a fresh
    // account here may not have one yet, so make it as the XDG rules say (0700).
    make_folders(data, 0700);
    return data;
  }
  const std::string desktop = desktop_from_user_dirs(home);
  if (!desktop.empty() && is_folder(desktop)) return with_separator(desktop);
  if (!home.empty() && is_folder(with_separator(home) + "Desktop")) return with_separator(home) + "Desktop/";
  return "./";
}

}  // namespace kx
