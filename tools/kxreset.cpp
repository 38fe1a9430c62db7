// kxreset: empties the high-score table in SAVE/HS.DAT.
#include "platform/backends/desktop/desktop.h"
#include "tools/save_tools.h"

int main(int argc, char** argv) { return kx::run_desktop(argc, argv, [] { kx::reset_high_score_file(); }); }
