// XCOPY: copies one file into a folder for kxbackup and kxrestore (see copy_program.h).
#include <iostream>
#include <string>
#include <vector>

#include "tools/copy_program.h"

int main(int argc, char** argv) {
  kx::remove_temporary_copy_on_signals();
  std::vector<std::string> args(argv + 1, argv + argc);
  return kx::run_copy_program(args, std::cerr);
}
