#include "tools/save_tools.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace kx {
namespace {

constexpr FileNumber kHighScoreFile = 1;
constexpr int kBadFileName = 64;
constexpr int kFileAlreadyOpen = 55;

const Text kQuote = "\"";
const Text kConfigFile = "\\CONFIG.CFG";
const Text kHighScoreFileName = "\\HS.DAT";

// A folder change that failed leaves the tool in a folder the later steps do not mean;
// after Yes on its report the tool ends there instead of writing, deleting or copying
// anything.
void enter_folder(unsigned line, const Text& path) {
  bool failed = false;
  step(line, [&] {
    change_folder(path);
    failed = error_pending();
  });
  if (failed) end_program_silently();
}

// Whether `name` in the current folder could be deleted, and so replaced by a rename:
// the folder must take changes (not read-only, writable, no sticky bit against us) and
// the file must not be immutable or append-only.
bool may_be_replaced(const Text& name) {
  struct stat folder_st;
  struct stat file_st;
  if (::lstat(name.c_str(), &file_st) != 0) return true;  // gone meanwhile: nothing to keep
  if (::stat(".", &folder_st) != 0) return false;
  if (::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
  const uid_t me = ::geteuid();
  if ((folder_st.st_mode & S_ISVTX) != 0 && me != 0 && me != file_st.st_uid && me != folder_st.st_uid)
    return false;
  if (!S_ISREG(file_st.st_mode)) return true;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;  // no way to look at its attributes; the copy will tell
  int attributes = 0;
  const bool locked = ::ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0 &&
                      (attributes & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
  ::close(fd);
  return !locked;
}

// The old copy of `name` stays until the copy replaces it whole, so a copy that fails or
// never comes costs nothing. What a delete would report for a file that may not go is
// still reported: the copy could not replace it either.
void keep_until_replaced(const Text& name) {
  if (file_exists(name) && !may_be_replaced(name)) raise_runtime_error(kFileAlreadyOpen);
}

// A folder the command can carry as it is: a double quote would end the quoted piece
// early, and the copy program reads every backslash as a separator.
bool command_can_carry(const Text& folder) { return folder.find_first_of("\"\\") == Text::npos; }

void start_copy(const Text& source_folder, const Text& file_name, const Text& destination_folder) {
  if (!command_can_carry(source_folder) || !command_can_carry(destination_folder)) {
    raise_runtime_error(kBadFileName);
    return;
  }
  run_hidden_command(build_copy_command(source_folder, file_name, destination_folder));
}

}  // namespace

Text build_copy_command(const Text& source_folder, const Text& file_name,
                        const Text& destination_folder) {
  Text line = "XCOPY /Y /A ";
  line += kQuote;
  line += source_folder;
  line += file_name;
  line += kQuote;
  line += " ";
  line += kQuote;
  line += destination_folder;
  line += kQuote;
  return line;
}

void reset_high_score_file() {
  enter_folder(1, "..");
  enter_folder(2, "SAVE");
  // Replaced whole, as the game rewrites it: a kill or a full disk leaves the old table.
  step(3, [] { open_file_replacing("HS.DAT", kHighScoreFile); });
  step(4, [] {
    // Once a piece fails the pending error makes the rest of the line do nothing.
    const Text zero = string_ltrim(int16_to_string(0));
    const Text empty;
    for (int i = 0; i < 3; ++i) file_print(kHighScoreFile, zero + ",", false);
    for (int i = 0; i < 5; ++i) file_print(kHighScoreFile, kQuote + empty + kQuote + ",", false);
    file_print(kHighScoreFile, kQuote + empty + kQuote, true);
  });
  // The new table takes the old one's place only here: the layer drops a replacement left
  // open at the program's end. A failed flush or rename is this step's error.
  step(5, [] { close_file(kHighScoreFile); });
  end_program_silently();
}

void backup_save_files() {
  Text save_dir;
  enter_folder(1, "..");
  enter_folder(2, "SAVE");
  step(3, [&] { save_dir = current_folder(); });
  enter_folder(4, special_folder("appdata"));
  step(5, [] {
    if (~folder_exists("KXSBD")) make_folder("KXSBD");
  });
  enter_folder(6, "KXSBD");
  step(7, [] { keep_until_replaced("CONFIG.CFG"); });
  step(8, [] { keep_until_replaced("HS.DAT"); });
  step(9, [&] { start_copy(save_dir, kConfigFile, current_folder()); });
  step(10, [&] { start_copy(save_dir, kHighScoreFileName, current_folder()); });
  end_program_silently();
}

void restore_save_files() {
  Text save_dir;
  enter_folder(1, "..");
  enter_folder(2, "SAVE");
  step(3, [&] { save_dir = current_folder(); });
  step(4, [] { keep_until_replaced("CONFIG.CFG"); });
  step(5, [] { keep_until_replaced("HS.DAT"); });
  enter_folder(6, special_folder("appdata"));
  step(7, [] {
    if (~folder_exists("KXSBD")) make_folder("KXSBD");
  });
  enter_folder(8, "KXSBD");
  step(9, [&] { start_copy(current_folder(), kConfigFile, save_dir); });
  step(10, [&] { start_copy(current_folder(), kHighScoreFileName, save_dir); });
  end_program_silently();
}

}  // namespace kx
