// The high-score table in "SAVE/HS.DAT": one line of nine comma-separated fields, the three
// scores (bonus included), then the three names and the three difficulty labels in quotes.
#pragma once
#include "game/state.h"
#include "platform/types.h"

namespace kx {

// The place (1, 2 or 3) that `score` would take, or 0: the first place from the top whose
// score it beats; a tie takes no place. Called in "DATA"; goes into "SAVE" and back.
float high_score_place(const float& score);

// Puts the entry into `place` (1 to 3; any other value inserts nothing), moving the places
// below it down and dropping the old place 3, and rewrites "HS.DAT" whole. Called in "DATA";
// goes into "SAVE" and back.
void high_score_insert(const float& place, const Text& player_name, const float& score,
                       const Text& difficulty_label);

// The record as "HS.DAT" stores it, without its line end.
Text high_score_record(const HighScoreTable& table);

// Steps shared by every reader of the file. Each takes the first of the lines it reports.
//
// Up to the game's root and into "SAVE" (two steps). False when the change into "SAVE"
// failed and the player went on: the current folder is then the root, and nothing is to be
// read or written there.
bool enter_save_folder(unsigned first_line);

// What a reading found.
struct HighScoreReading {
  bool opened = false;   // the file was read
  bool missing = false;  // there was no file to read (error 53): one may be written afresh
};

// Reads "HS.DAT" of the current folder into `table`, record by record until the end of the
// file, so that the last record read stands (four steps: open, end test, record, close). A
// file that cannot be opened leaves the table as it was: one error report, no reading.
HighScoreReading read_high_score_file(HighScoreTable& table, unsigned first_line);

}  // namespace kx
