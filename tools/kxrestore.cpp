// kxrestore: copies the save files from the backup folder KXSBD back into SAVE.
#include "platform/backends/desktop/desktop.h"
#include "tools/save_tools.h"

int main(int argc, char** argv) { return kx::run_desktop(argc, argv, [] { kx::restore_save_files(); }); }
