// kxbackup: copies the save files from SAVE into the backup folder KXSBD.
#include "platform/backends/desktop/desktop.h"
#include "tools/save_tools.h"

int main(int argc, char** argv) { return kx::run_desktop(argc, argv, [] { kx::backup_save_files(); }); }
