// The save-data tools' main routines: kxreset, kxbackup and kxrestore.
// Each runs its steps in order under the layer's error model and ends the program.
#pragma once
#include "platform/types.h"

namespace kx {

// Replaces SAVE/HS.DAT whole with the empty high-score table (25 bytes). Like the other two
// tools it ends, writing nothing, after Yes on a failed folder change.
[[noreturn]] void reset_high_score_file();

// Copies SAVE/CONFIG.CFG and SAVE/HS.DAT into KXSBD in the application-data folder.
[[noreturn]] void backup_save_files();

// Copies them from KXSBD back into SAVE.
[[noreturn]] void restore_save_files();

// The copy command for one file: XCOPY /Y /A "<source_folder><file_name>" "<destination_folder>".
// file_name carries its leading backslash ("\CONFIG.CFG").
Text build_copy_command(const Text& source_folder, const Text& file_name,
                        const Text& destination_folder);

}  // namespace kx
