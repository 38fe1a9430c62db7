#include "tools/save_tools.h"

#include "platform/platform.h"

namespace kx {
namespace {

constexpr FileNumber kHighScoreFile = 1;

const Text kQuote = "\"";
const Text kConfigFile = "\\CONFIG.CFG";
const Text kHighScoreFileName = "\\HS.DAT";

// The backup folder as a path, for looking into it before anything is deleted.
Text backup_folder_path() { return special_folder("appdata") + "KXSBD"; }

// Deletes the destination's copy of `name` only when the source holds a file to replace
// it with: the copy runs after we end and nobody checks it, so a missing source must not
// cost the destination its file.
void delete_if_replaceable(const Text& source_folder, const Text& name) {
  if (file_exists(source_folder + "\\" + name) && file_exists(name)) delete_files(name);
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
  step(1, [] { change_folder(".."); });
  step(2, [] { change_folder("SAVE"); });
  step(3, [] { open_file("HS.DAT", kFileOutput, kHighScoreFile); });
  step(4, [] {
    // Once a piece fails the pending error makes the rest of the line do nothing.
    const Text zero = string_ltrim(int16_to_string(0));
    const Text empty;
    for (int i = 0; i < 3; ++i) file_print(kHighScoreFile, zero + ",", false);
    for (int i = 0; i < 5; ++i) file_print(kHighScoreFile, kQuote + empty + kQuote + ",", false);
    file_print(kHighScoreFile, kQuote + empty + kQuote, true);
  });
  // HS.DAT stays open: the layer closes every file as the program ends.
  end_program_silently();
}

void backup_save_files() {
  Text save_dir;
  step(1, [] { change_folder(".."); });
  step(2, [] { change_folder("SAVE"); });
  step(3, [&] { save_dir = current_folder(); });
  step(4, [] { change_folder(special_folder("appdata")); });
  step(5, [] {
    if (~folder_exists("KXSBD")) make_folder("KXSBD");
  });
  step(6, [] { change_folder("KXSBD"); });
  step(7, [&] { delete_if_replaceable(save_dir, "CONFIG.CFG"); });
  step(8, [&] { delete_if_replaceable(save_dir, "HS.DAT"); });
  step(9, [&] {
    run_hidden_command(build_copy_command(save_dir, kConfigFile, current_folder()));
  });
  step(10, [&] {
    run_hidden_command(build_copy_command(save_dir, kHighScoreFileName, current_folder()));
  });
  end_program_silently();
}

void restore_save_files() {
  Text save_dir;
  step(1, [] { change_folder(".."); });
  step(2, [] { change_folder("SAVE"); });
  step(3, [&] { save_dir = current_folder(); });
  // Steps 4 and 5 look into the backup folder by its path; steps 6 to 8 then enter it from
  // this same current folder, so both reach the same place.
  step(4, [] { delete_if_replaceable(backup_folder_path(), "CONFIG.CFG"); });
  step(5, [] { delete_if_replaceable(backup_folder_path(), "HS.DAT"); });
  step(6, [] { change_folder(special_folder("appdata")); });
  step(7, [] {
    if (~folder_exists("KXSBD")) make_folder("KXSBD");
  });
  step(8, [] { change_folder("KXSBD"); });
  step(9, [&] {
    run_hidden_command(build_copy_command(current_folder(), kConfigFile, save_dir));
  });
  step(10, [&] {
    run_hidden_command(build_copy_command(current_folder(), kHighScoreFileName, save_dir));
  });
  end_program_silently();
}

}  // namespace kx
