// XCOPY, the copy program that kxbackup and kxrestore start beside themselves:
//
//   XCOPY [/Y] [/A] SOURCE-FILE DESTINATION-FOLDER
//
// Switches come before the paths and may be in either case. /Y replaces an existing file
// without asking; without it an existing file is left alone, as there is no one to ask.
// /A copies only a source with its archive attribute set: Linux keeps no such attribute,
// so every regular file counts as having it. Both '\' and '/' separate folders.
//
// The file is written to a temporary file in the destination folder, flushed to disk and
// renamed into place, so the destination holds either its old file or the whole copy. A
// source that already is the destination's file (through a link) is left as it is. A copy
// removes the temporary files that killed copies left in its destination folder; a live
// copy's file, which it keeps locked until the rename, stays.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace kx {

enum CopyExitCode : int {
  kCopyDone = 0,
  kCopyNoSource = 1,        // the source is missing or no regular file
  kCopyNotReplaced = 2,     // the file exists and /Y was not given
  kCopyBadCommandLine = 4,  // unknown switch, wrong number of paths, no destination folder
  kCopyWriteFailed = 5,     // reading or writing failed; the destination is as it was
};

// Runs the program with its arguments (without the program name); messages go to `err`.
int run_copy_program(const std::vector<std::string>& args, std::ostream& err);

// Makes SIGINT, SIGTERM and SIGHUP remove a temporary file that is being written.
void remove_temporary_copy_on_signals();

}  // namespace kx
