// "SAVE/HS.DAT": reading it, the place rule and the insertion.
#include "game/high_score_file.h"

#include "game/game.h"
#include "game/lines.h"
#include "platform/platform.h"

namespace kx {
namespace {

constexpr FileNumber kReadFile = 1;
constexpr FileNumber kWriteFile = 2;
const Text kFileName = "HS.DAT";
const Text kQuote = "\"";

struct Entry {
  float score;
  Text name;
  Text label;
};

Entry entry_at(const HighScoreTable& t, int i) { return {t.scores[i], t.player_names[i], t.difficulty_labels[i]}; }

void put_entry(HighScoreTable& t, int i, const Entry& e) {
  t.scores[i] = e.score;
  t.player_names[i] = e.name;
  t.difficulty_labels[i] = e.label;
}

// One record, field by field. Once a read fails the rest of the record keeps what the
// table held: the failed field itself reads as 0 or empty.
void read_record(HighScoreTable& t) {
  for (float& score : t.scores)
    if (!error_pending()) score = file_input_number(kReadFile);
  for (Text& name : t.player_names)
    if (!error_pending()) name = file_input_string(kReadFile);
  for (Text& label : t.difficulty_labels)
    if (!error_pending()) label = file_input_string(kReadFile);
}

// Back from "SAVE" to "DATA"; from the root alone when "SAVE" could not be entered.
void back_to_data(bool in_save, unsigned first_line) {
  if (in_save) step(first_line, [] { change_folder(".."); });
  step(first_line + 1, [] { change_folder("DATA"); });
}

}  // namespace

Text high_score_record(const HighScoreTable& t) {
  Text record;
  for (float score : t.scores) record += string_ltrim(single_to_string(score)) + ",";
  for (const Text& name : t.player_names) record += kQuote + name + kQuote + ",";
  for (const Text& label : t.difficulty_labels) record += kQuote + label + kQuote + ",";
  record.pop_back();
  return record;
}

bool enter_save_folder(unsigned first_line) {
  bool entered = false;
  step(first_line, [] { change_folder(".."); });
  step(first_line + 1, [&] {
    change_folder("SAVE");
    entered = !error_pending();
  });
  return entered;
}

HighScoreReading read_high_score_file(HighScoreTable& table, unsigned first_line) {
  const int open_error = read_records(kFileName, kReadFile, first_line, [&] { read_record(table); });
  return {open_error == 0, open_error == 53};
}

float high_score_place(const float& score) {
  HighScoreTable table;
  float place = 0;
  const bool in_save = enter_save_folder(line::place_reading);
  if (in_save) read_high_score_file(table, line::place_reading + 2);
  step(line::place_rule, [&] {
    if (score > table.scores[0] && place == 0) place = 1;
    if (score > table.scores[1] && place == 0) place = 2;
    if (score > table.scores[2] && place == 0) place = 3;
  });
  back_to_data(in_save, line::place_back);
  return place;
}

void high_score_insert(const float& place, const Text& player_name, const float& score,
                       const Text& difficulty_label) {
  HighScoreTable table;
  HighScoreReading reading;
  const bool in_save = enter_save_folder(line::insert_reading);
  if (in_save) reading = read_high_score_file(table, line::insert_reading + 2);
  step(line::insert_shift, [&] {
    const Entry given{score, player_name, difficulty_label};
    if (place == 1) {
      put_entry(table, 2, entry_at(table, 1));
      put_entry(table, 1, entry_at(table, 0));
      put_entry(table, 0, given);
    }
    if (place == 2) {
      put_entry(table, 2, entry_at(table, 1));
      put_entry(table, 1, given);
    }
    if (place == 3) put_entry(table, 2, given);
  });
  // A table that could not be read is not written over, nor one written where "SAVE" is not;
  // a missing file is made afresh.
  if (in_save && (reading.opened || reading.missing)) {
    unsigned l = line::insert_write;
    // Rewritten whole or not at all: a cut table would lose every place.
    step(l++, [] { open_file_replacing(kFileName, kWriteFile); });
    step(l++, [&] { file_print(kWriteFile, high_score_record(table), true); });
    step(l++, [] { close_file(kWriteFile); });
  }
  back_to_data(in_save, line::insert_back);
}

}  // namespace kx
