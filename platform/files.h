// Files and folders. Paths take both '\' and '/' as separators.
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace kx {

enum FileMode : int32_t {
  kFileRandom = 1,
  kFileBinary = 2,
  kFileInput = 3,
  kFileOutput = 4,
  kFileAppend = 5,
};

void open_file(const Text& name, int32_t mode, FileNumber number);
// Opens for output, but the file keeps what it held until close_file: the bytes go to a
// temporary file beside it, which the close flushes and renames over it. A file that is not
// closed (a write failed, or the program ended first) is left as it was. Fails as an open for
// output would: a file that may not be written is refused here, not at the close. A link is
// written through, to its file even where that is not there yet, and stays a link; the new
// file keeps the old one's mode, and its group and owner as far as the writer may set them.
// The temporary files of earlier writers that were killed before their close are removed.
void open_file_replacing(const Text& name, FileNumber number);
void close_file(FileNumber number);
void close_file();  // every open file
void file_print(FileNumber number, const Text& text, bool new_line);
Text file_input_string(FileNumber number);
float file_input_number(FileNumber number);
TruthValue file_at_end(FileNumber number);

void change_folder(const Text& path);
void make_folder(const Text& path);
void delete_files(const Text& pattern);
TruthValue file_exists(const Text& path);
TruthValue folder_exists(const Text& path);
Text current_folder();
Text special_folder(const Text& kind);

}  // namespace kx
