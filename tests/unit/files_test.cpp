// Files and folders: the sequential readers, writing, error numbers, folders, the
// special folders, and the close-all at program end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/files.h"
#include "tests/support/run_headless.h"
#include "tests/support/temp_folder.h"

namespace kx {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Each test gets its own headless backend and temporary folder; files are opened by bare name and
// found in dir_. TearDown closes every number and clears any error, so no open file or pending
// error carries over into the next test.
class Files : public ::testing::Test {
 protected:
  void SetUp() override { install_backend(b_); }
  void TearDown() override {
    close_all();
    clear_pending_error();
  }
  static void close_all() {
    // File calls are inert while an error is pending, as
    // FilesAndFoldersAreInertWhileAnErrorIsPending shows, so the error is cleared first;
    // close_file with no number closes every one.
    clear_pending_error();
    close_file();
  }
  // Opens `bytes` as file 1 for input.
  void open_input(const std::string& bytes) {
    write_file(dir_ / "in.txt", bytes);
    // Freeing number 1 first lets table loops call this once per row; otherwise the second open
    // would fail with 55, number in use.
    close_all();
    open_file("in.txt", kFileInput, 1);
    ASSERT_EQ(pending_error(), 0);
  }
  HeadlessBackend b_;
  TempFolder dir_;
};

// --- readers ------------------------------------------------------------------------------

TEST_F(Files, QuotedFieldLineReadsAsNumberAndThreeTexts) {
  // Trace: 75 reads as a number and its comma is consumed. The quoted field keeps its inner comma
  // and trailing blank, "" gives an empty text, and x ends at CR LF. Nothing remains after that,
  // so the end test is true (-1).
  open_input("75,\"A, B \",\"\",x\r\n");
  EXPECT_EQ(file_input_number(1), 75.0f);
  EXPECT_EQ(file_input_string(1), "A, B ");
  EXPECT_EQ(file_input_string(1), "");
  EXPECT_EQ(file_input_string(1), "x");
  EXPECT_EQ(file_at_end(1), -1);
  EXPECT_EQ(pending_error(), 0);
}

TEST_F(Files, AFirstByte26IsTheEndOfTheFileAtOnce) {
  // A leading byte 26 is the end at once. Reading past the end yields an empty text and sets 62,
  // input past end of file.
  open_input("\x1A" "75,\"x\"\r\n");
  EXPECT_EQ(file_at_end(1), -1);
  EXPECT_EQ(file_input_string(1), "");
  EXPECT_EQ(pending_error(), 62);
}

// A byte 26 after the last record ends the file whatever line end came before it, so a
// file saved with a closing Ctrl-Z reads as its records and nothing more.
TEST_F(Files, AByte26AfterTheLastLineEndsTheFile) {
  // Every line-end form, each followed by byte 26, must give the same two numbers and then the
  // end.
  for (const char* end : {"\r\n", "\n", "\r", "\n\r"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(end)));
    open_input(std::string("60,0") + end + "\x1A" "9,9\r\n");
    float a = file_input_number(1);
    float b = file_input_number(1);
    EXPECT_EQ(a, 60.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(file_at_end(1), -1);
    EXPECT_EQ(pending_error(), 0);
    close_file(1);
  }
}

TEST_F(Files, TextFields) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> fields;
  };
  // Each line end counts once in any form: CR, LF, CR LF or LF CR. Two in a row make one empty
  // field. Quotes keep blanks, commas and line ends. A quote inside a bare field is an ordinary
  // byte, and byte 26 ends the file even inside quotes.
  const std::vector<Case> table = {
      {"commas and CR LF", "a,b\r\nc", {"a", "b", "c"}},
      {"each line end counts once", "a\rb\nc\r\nd\n\re", {"a", "b", "c", "d", "e"}},
      {"two line ends are an empty field", "a\r\n\r\nb", {"a", "", "b"}},
      {"blanks and tabs around", "  x y \t ,\t z", {"x y", "z"}},
      {"quotes keep blanks, commas, line ends", "\" a,\r\nb \",c", {" a,\r\nb ", "c"}},
      {"bytes after the closing quote are skipped", "\"q\" junk ,z", {"q", "z"}},
      {"a quote inside a bare field is a byte", "ab\"c,d", {"ab\"c", "d"}},
      {"unterminated quote runs to the end", "\"open, field", {"open, field"}},
      {"empty fields", ",,", {"", ""}},
      {"byte 26 ends the file", "a\x1A" "b,c", {"a"}},
      {"byte 26 inside quotes", "\"a\x1A" "b\",c", {"a"}},
      {"byte 26 after CR", "a\r\x1A" "b", {"a"}},
      {"binary bytes pass", std::string("\x01\xff\x00\x7f", 4) + ",z", {std::string("\x01\xff\x00\x7f", 4), "z"}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    open_input(c.bytes);
    // After the expected fields, the end test is true. One more read gives an empty text with 62,
    // which is cleared so the next row starts clean.
    for (const auto& f : c.fields) EXPECT_EQ(file_input_string(1), f);
    EXPECT_EQ(pending_error(), 0);
    EXPECT_EQ(file_at_end(1), -1);
    EXPECT_EQ(file_input_string(1), "");
    EXPECT_EQ(pending_error(), 62);
    clear_pending_error();
  }
}

TEST_F(Files, NumericFields) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<float> values;
  };
  // Worked rows: &H1F is 31 and &O17 is 15; D works as E, so 1.5D3 is 1500. 7E with no exponent
  // digits reads 7. In 0.(59 zeros)1e60 the digits give 1e-60, and the exponent brings that back
  // to exactly 1, as it does for 1 followed by 1000 zeros with e-1000. A quoted field reads as 0.
  const std::vector<Case> table = {
      {"plain", "1,2.5,-3,+4,.5,-.25", {1, 2.5f, -3, 4, 0.5f, -0.25f}},
      {"hexadecimal and octal", "&H1F,&HFF,&O17,&h10,&o777", {31, 255, 15, 16, 511}},
      {"exponents with E or D", "1.5D3,2E-2,1e+2,5d0,7E", {1500, 0.02f, 100, 5, 7}},
      {"blanks and line ends", "  7 ,  8\r\n9\n\r10", {7, 8, 9, 10}},
      {"a blank before a number ends the field", "1 2  3\r\n4", {1, 2, 3, 4}},
      {"empty fields read as 0", ",5,,", {0, 5, 0}},
      {"a field without digits reads as 0", "abc,-,&,&H,.,5", {0, 0, 0, 0, 0, 5}},
      {"junk after the number is skipped", "12abc,5\r\n6.5.5,7", {12, 5, 6.5f, 7}},
      {"largest float", "3.4028235E+38,-3.4028235e38", {FLT_MAX, -FLT_MAX}},
      {"tiny values underflow to zero", "1e-50,0." + std::string(59, '0') + "1e60", {0, 1}},
      {"many digits", "1" + std::string(1000, '0') + "e-1000," + "0." + std::string(2000, '0') + "25e2002",
       {1, 25}},
      {"byte 26 ends the number and the file", "42\x1A" "7", {42}},
      {"quoted text reads as 0", "\"12\",3", {0, 3}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    open_input(c.bytes);
    for (float v : c.values) EXPECT_EQ(file_input_number(1), v);
    EXPECT_EQ(pending_error(), 0);
    EXPECT_EQ(file_at_end(1), -1);
    // A number read past the last field gives 0 and sets 62.
    EXPECT_EQ(file_input_number(1), 0.0f);
    EXPECT_EQ(pending_error(), 62);
    clear_pending_error();
  }
}

// Each field overflows a float: 1e39 and -3.5e38 lie past ±FLT_MAX (about 3.4e38). 33 hex F's are
// 132 bits, and 32 F's are 2^128-1, which rounds to 2^128. Forty-one nines exceed 1e40. Each gives
// 0 with error 6, and after clearing it the next field, 5, still reads.
TEST_F(Files, NumericOverflowIsError6AndZeroAndTheReadGoesOn) {
  const std::vector<std::string> fields = {"1e39", "-3.5e38", "&H" + std::string(33, 'F'),
                                           "&H" + std::string(32, 'F'), std::string(41, '9'), "1e99999999999"};
  for (const auto& field : fields) {
    SCOPED_TRACE(field);
    open_input(field + ",5");
    EXPECT_EQ(file_input_number(1), 0.0f);
    EXPECT_EQ(pending_error(), 6);
    clear_pending_error();
    EXPECT_EQ(file_input_number(1), 5.0f);
  }
  // That value is (2^24-1)·2^104, which a float holds exactly.
  open_input("&HFFFFFF00000000000000000000000000");  // just below 2^128: FLT_MAX
  EXPECT_EQ(file_input_number(1), FLT_MAX);
  EXPECT_EQ(pending_error(), 0);
}

TEST_F(Files, EmptyOrBlankFileIsError62) {
  // Empty, blanks only, or byte 26 alone: the very first number read is already past the end.
  for (const std::string& bytes : {std::string(), std::string("    "), std::string("\x1A")}) {
    open_input(bytes);
    EXPECT_EQ(file_input_number(1), 0.0f);
    EXPECT_EQ(pending_error(), 62);
    clear_pending_error();
  }
}

TEST_F(Files, MixedRecordsUntilTheEnd) {
  // The high-score line as the game writes it, twice: the loop reads both records.
  const std::string line = "12,3,0,\"ANN\",\"BO\",\"\",\" [ON EASY]\",\" [ON HARD]\",\"\"\r\n";
  // Each record is three numbers then six texts. The end test turns true after the second record's
  // CR LF, so the loop counts exactly two.
  open_input(line + line);
  int records = 0;
  // Bounded: a read that never reaches the end must fail here, not hang.
  while (file_at_end(1) == 0 && records < 3) {
    std::vector<float> n;
    std::vector<std::string> t;
    for (int i = 0; i < 3; ++i) n.push_back(file_input_number(1));
    for (int i = 0; i < 6; ++i) t.push_back(file_input_string(1));
    EXPECT_EQ(n, (std::vector<float>{12, 3, 0}));
    EXPECT_EQ(t, (std::vector<std::string>{"ANN", "BO", "", " [ON EASY]", " [ON HARD]", ""}));
    ++records;
  }
  EXPECT_EQ(records, 2);
  EXPECT_EQ(pending_error(), 0);
}

TEST_F(Files, GarbageNeverCrashesAndEveryReadMovesOn) {
  // A fixed seed makes any failure repeat. Three of four bytes come from bytes the readers treat
  // specially, and the rest are any byte.
  std::mt19937 rng(20240611);
  const std::string alphabet = "0123456789+-.eEdD&HhOo\" ,\t\r\n\x1A" "abc\xff";
  for (int round = 0; round < 400; ++round) {
    const size_t len = rng() % 200;
    std::string bytes;
    for (size_t i = 0; i < len; ++i)
      bytes += rng() % 4 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
    open_input(bytes);
    size_t reads = 0;
    // Every read must use at least one byte or reach the end, so a round allows at most len+1
    // reads. Error 6 is cleared so that overflow does not stop the loop; only 62 should end it.
    while (pending_error() == 0) {
      ASSERT_LE(reads, len + 1) << "a read did not move on";
      if (rng() % 2) {
        EXPECT_LE(file_input_string(1).size(), len);
      } else {
        const float v = file_input_number(1);
        // Overflow reads give 0, so no value may be infinite or NaN.
        EXPECT_TRUE(std::isfinite(v));
      }
      if (pending_error() == 6) clear_pending_error();
      ++reads;
    }
    EXPECT_EQ(pending_error(), 62);
    clear_pending_error();
    EXPECT_EQ(file_at_end(1), -1);
  }
}

TEST_F(Files, AHugeFieldIsReadPastWithoutKeepingItAll) {
  // A 17 MiB field comes back cut to 16 MiB. The rest is skipped, and the reader still finds the
  // field after it.
  std::string big(17u * 1024 * 1024, 'x');
  open_input(big + ",tail");
  EXPECT_EQ(file_input_string(1).size(), 16u * 1024 * 1024);
  EXPECT_EQ(file_input_string(1), "tail");
}

// --- writing ------------------------------------------------------------------------------

TEST_F(Files, OutputEmptiesAppendAddsAndLinesEndInCrLf) {
  // Output mode drops the old contents. A true third argument adds CR LF and false adds nothing.
  // Append writes after what is there, and creates a missing file.
  write_file(dir_ / "out.txt", "old contents that must go");
  open_file("out.txt", kFileOutput, 3);
  file_print(3, "0,", false);
  file_print(3, "\"\"", true);
  close_file(3);
  EXPECT_EQ(read_file(dir_ / "out.txt"), "0,\"\"\r\n");
  open_file("out.txt", kFileAppend, 3);
  file_print(3, std::string("\0\xff", 2), true);
  close_file(3);
  // The length 10 is given because the embedded NUL would cut a plain string literal short.
  EXPECT_EQ(read_file(dir_ / "out.txt"), std::string("0,\"\"\r\n\0\xff\r\n", 10));
  open_file("new.txt", kFileAppend, 4);
  file_print(4, "x", false);
  EXPECT_EQ(file_at_end(4), -1);
  close_file(4);
  EXPECT_EQ(read_file(dir_ / "new.txt"), "x");
  EXPECT_EQ(pending_error(), 0);
}

TEST_F(Files, WritesAreOnDiskBeforeTheFileIsClosed) {
  open_file("live.txt", kFileOutput, 1);
  file_print(1, "kept", true);
  // No close or flush comes between printing and reading: each print is on disk when it returns.
  EXPECT_EQ(read_file(dir_ / "live.txt"), "kept\r\n");
}

TEST_F(Files, WrongModeAndUnopenedNumbers) {
  write_file(dir_ / "in.txt", "1,2");
  open_file("in.txt", kFileInput, 1);
  open_file("out.txt", kFileOutput, 2);
  open_file("rw.txt", kFileBinary, 5);
  ASSERT_EQ(pending_error(), 0);
  struct Case {
    const char* what;
    std::function<void()> op;
    int error;
  };
  // The wrong direction on an open number is 54, bad file mode; any use of an unopened number is
  // 52, and the end test then also gives 0. Closing an unopened number raises nothing.
  const std::vector<Case> table = {
      {"print to an input file", [] { file_print(1, "x", true); }, 54},
      {"print to a binary file", [] { file_print(5, "x", true); }, 54},
      {"text from an output file", [] { file_input_string(2); }, 54},
      {"number from an output file", [] { file_input_number(2); }, 54},
      {"print to a closed number", [] { file_print(9, "x", true); }, 52},
      {"text from a closed number", [] { file_input_string(9); }, 52},
      {"number from a closed number", [] { file_input_number(9); }, 52},
      {"end test of a closed number", [] { EXPECT_EQ(file_at_end(9), 0); }, 52},
      {"closing a closed number", [] { close_file(9); }, 0},
  };
  for (const auto& c : table) {
    // Cleared before each operation, since a pending error would make the next one inert.
    clear_pending_error();
    c.op();
    EXPECT_EQ(pending_error(), c.error) << c.what;
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "rw.txt"));  // modes 1 and 2 create the file
}

// --- open errors --------------------------------------------------------------------------

TEST_F(Files, OpenErrors) {
  write_file(dir_ / "plain", "x");
  std::filesystem::create_directory(dir_ / "sub");
  struct Case {
    const char* what;
    std::string name;
    int32_t mode;
    FileNumber number;
    int error;
  };
  // Backslashes also act as separators, as in nofolder\x. Mode 6 is unknown and gives 54. An empty
  // name or a 300-byte name gives 64.
  const std::vector<Case> table = {
      {"number 0", "plain", kFileInput, 0, 52},
      {"negative number", "plain", kFileInput, -1, 52},
      {"number in use", "plain", kFileInput, 7, 55},
      {"missing file", "missing", kFileInput, 1, 53},
      {"missing folder, input", "nofolder/x", kFileInput, 1, 76},
      {"missing folder, output", "nofolder\\x", kFileOutput, 1, 76},
      {"a file used as a folder", "plain/x", kFileOutput, 1, 76},
      {"a folder opened for input", "sub", kFileInput, 1, 70},
      {"a folder opened for output", "sub", kFileOutput, 1, 70},
      {"unknown mode", "plain", 6, 1, 54},
      {"empty name", "", kFileInput, 1, 64},
      {"name too long", std::string(300, 'n'), kFileOutput, 1, 64},
  };
  // Number 7 is held open for the whole table so that the number-in-use row meets 55.
  open_file("plain", kFileInput, 7);
  for (const auto& c : table) {
    clear_pending_error();
    open_file(c.name, c.mode, c.number);
    EXPECT_EQ(pending_error(), c.error) << c.what;
    // Every other number is closed after its row, so the next row finds it free.
    if (c.number != 7) {
      clear_pending_error();
      close_file(c.number);
    }
  }
}

TEST_F(Files, OpeningAFileThatRefusesWritingIsError70) {
  write_file(dir_ / "locked", "keep");
  std::string why;
  // The test is skipped with the helper's reason when the lock cannot be set.
  if (!testing::lock_file(dir_ / "locked", why)) GTEST_SKIP() << why;
  // A refused output open gives 70 and leaves the contents; an input open still succeeds.
  open_file("locked", kFileOutput, 1);
  EXPECT_EQ(pending_error(), 70);
  clear_pending_error();
  open_file("locked", kFileInput, 2);  // reading is still allowed
  EXPECT_EQ(pending_error(), 0);
  testing::unlock_file(dir_ / "locked");
  EXPECT_EQ(read_file(dir_ / "locked"), "keep");
}

TEST_F(Files, SharedOpensAndBackslashPaths) {
  std::filesystem::create_directories(dir_ / "a/b");
  // Backslash and slash name the same file, and two numbers hold it at once. The read sees 5
  // without a close because prints reach the disk at once.
  open_file("a\\b\\f.txt", kFileOutput, 1);
  file_print(1, "5", true);
  open_file("a/b/f.txt", kFileInput, 2);  // no locking: the same file twice
  EXPECT_EQ(file_input_number(2), 5.0f);
  EXPECT_EQ(pending_error(), 0);
}

// --- closing ------------------------------------------------------------------------------

TEST_F(Files, CloseAllFreesEveryNumber) {
  open_file("one", kFileOutput, 1);
  open_file("two", kFileOutput, 2);
  // With no number given, every file closes, so reopening 1 and 2 meets no 55.
  close_file();
  open_file("one", kFileOutput, 1);
  open_file("two", kFileOutput, 2);
  EXPECT_EQ(pending_error(), 0);
}

TEST_F(Files, TheProgramsEndClosesItsFiles) {
  HeadlessBackend b;
  const int code = run_headless(b, [] {
    step(3, [] { open_file("HS.DAT", kFileOutput, 1); });
    step(4, [] { file_print(1, "0,0,0", true); });
    // Ending the program closes its files, so HS.DAT holds the printed line afterwards.
    end_program_silently();
  }, Ending::program_ends);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_file(dir_ / "HS.DAT"), "0,0,0\r\n");
  // A new program starts with no files open.
  HeadlessBackend next;
  run_headless(next, [] {
    // Opening number 1 succeeds only if the first program left no numbers in use.
    open_file("HS.DAT", kFileInput, 1);
    EXPECT_EQ(pending_error(), 0);
    EXPECT_EQ(file_input_number(1), 0.0f);
  });
  // The fixture's backend is installed again after run_headless, so the remaining test and
  // TearDown use b_.
  install_backend(b_);
}

TEST_F(Files, FilesAndFoldersAreInertWhileAnErrorIsPending) {
  write_file(dir_ / "f", "1");
  open_file("f", kFileInput, 1);
  // With 9 pending, every call below is inert. Opens, makes, deletes and changes do nothing, and
  // queries return 0 or empty text. Close leaves file 1 open, and 9 stays pending.
  raise_runtime_error(9);
  open_file("g", kFileOutput, 2);
  make_folder("newdir");
  delete_files("f");
  change_folder("/");
  EXPECT_EQ(file_input_number(1), 0.0f);
  EXPECT_EQ(file_exists("f"), 0);
  EXPECT_EQ(folder_exists("."), 0);
  EXPECT_EQ(current_folder(), "");
  EXPECT_EQ(special_folder("appdata"), "");
  close_file();
  EXPECT_EQ(pending_error(), 9);
  clear_pending_error();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "g"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "newdir"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "f"));
  EXPECT_EQ(current_folder(), dir_.path());
  // The earlier inert read consumed nothing, so the first field, 1, is still next.
  EXPECT_EQ(file_input_number(1), 1.0f);  // still open, nothing read
}

// --- folders ------------------------------------------------------------------------------

TEST_F(Files, ChangeAndMakeFolders) {
  write_file(dir_ / "KXSBD", "a file in the way");
  std::filesystem::create_directory(dir_ / "SAVE");
  struct Case {
    const char* what;
    std::function<void()> op;
    int error;
  };
  // 75 means the name is taken, by a folder or a file. 76 covers a missing parent, an empty name,
  // and changing into a missing folder, a file or an empty path. A trailing backslash is accepted,
  // and .. returns to dir_, as checked at the end.
  const std::vector<Case> table = {
      {"make a new folder", [] { make_folder("NEW"); }, 0},
      {"make it again", [] { make_folder("NEW"); }, 75},
      {"a file has the name", [] { make_folder("KXSBD"); }, 75},
      {"parent missing", [] { make_folder("nope\\deeper"); }, 76},
      {"empty name", [] { make_folder(""); }, 76},
      {"change into a missing folder", [] { change_folder("missing"); }, 76},
      {"change into a file", [] { change_folder("KXSBD"); }, 76},
      {"empty path", [] { change_folder(""); }, 76},
      {"change with a backslash", [] { change_folder("SAVE\\"); }, 0},
      {"and up again", [] { change_folder(".."); }, 0},
  };
  for (const auto& c : table) {
    clear_pending_error();
    c.op();
    EXPECT_EQ(pending_error(), c.error) << c.what;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "NEW"));
  EXPECT_EQ(current_folder(), dir_.path());
}

TEST_F(Files, ExistenceTests) {
  write_file(dir_ / "file", "");
  std::filesystem::create_directory(dir_ / "folder");
  std::filesystem::create_symlink(dir_ / "file", dir_ / "link");
  struct Case {
    std::string path;
    TruthValue file, folder;
  };
  // A symlink to a file counts as a file. A trailing backslash after a folder still matches. A
  // wildcard name matches nothing here.
  const std::vector<Case> table = {
      {"file", -1, 0},  {"folder", 0, -1}, {"folder\\", 0, -1}, {"link", -1, 0},
      {"missing", 0, 0}, {"", 0, 0},        {"f*", 0, 0},
  };
  for (const auto& c : table) {
    EXPECT_EQ(file_exists(c.path), c.file) << c.path;
    EXPECT_EQ(folder_exists(c.path), c.folder) << c.path;
  }
  EXPECT_EQ(file_exists(dir_ / "file"), -1);
}

TEST_F(Files, CurrentFolderHasNoTrailingSeparatorExceptAtTheRoot) {
  std::filesystem::create_directory(dir_ / "with blank");
  change_folder("with blank");
  EXPECT_EQ(current_folder(), dir_ / "with blank");
  // The root keeps its separator, so the result is / and not empty.
  change_folder("/");
  EXPECT_EQ(current_folder(), "/");
  // Changing back to dir_ lets later tests and TearDown find their files.
  change_folder(dir_.path());
  EXPECT_EQ(pending_error(), 0);
}

TEST_F(Files, DeleteFiles) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // files; names ending in '/' are folders
    std::string pattern;
    std::vector<std::string> after;
    int error;
  };
  // ? matches exactly one byte, so a22c stays. Star never takes folders. Case counts, and brackets
  // match only themselves. A pattern that matches nothing, or names a missing folder, gives 53.
  const std::vector<Case> table = {
      {"one file", {"HS.DAT", "CONFIG.CFG"}, "HS.DAT", {"CONFIG.CFG"}, 0},
      {"no such file", {"CONFIG.CFG"}, "HS.DAT", {"CONFIG.CFG"}, 53},
      {"a folder is not a file", {"HS.DAT/"}, "HS.DAT", {"HS.DAT/"}, 53},
      {"star", {"a.tmp", "b.tmp", "c.dat"}, "*.tmp", {"c.dat"}, 0},
      {"question mark", {"a1c", "a22c", "abc"}, "a?c", {"a22c"}, 0},
      {"star leaves folders", {"x1", "x2/"}, "x*", {"x2/"}, 0},
      {"no match", {"a.dat"}, "*.tmp", {"a.dat"}, 53},
      {"in a folder with backslashes", {"s/", "s/a.tmp", "s/b.tmp"}, "s\\*.tmp", {"s/"}, 0},
      {"missing folder", {}, "nowhere\\*.tmp", {}, 53},
      {"case counts", {"A.TMP"}, "a.tmp", {"A.TMP"}, 53},
      {"brackets are plain bytes", {"[a].t", "a.t"}, "[a].*", {"a.t"}, 0},
  };
  for (const auto& c : table) {
    // Each row runs in its own fresh folder, so one row's leftovers cannot affect the next.
    TempFolder d;
    for (const auto& f : c.before) {
      if (f.back() == '/')
        std::filesystem::create_directory(d / f);
      else
        write_file(d / f, "x");
    }
    clear_pending_error();
    delete_files(c.pattern);
    EXPECT_EQ(pending_error(), c.error) << c.what;
    std::vector<std::string> left;
    // The remaining entries are listed relative to the folder, with folders marked by '/'. They
    // are sorted so the result does not depend on directory order.
    for (const auto& e : std::filesystem::recursive_directory_iterator(d.path())) {
      std::string rel = std::filesystem::relative(e.path(), d.path()).string();
      if (e.is_directory()) rel += '/';
      left.push_back(rel);
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.after) << c.what;
  }
  clear_pending_error();
}

TEST_F(Files, DeletingAFileThatRefusesIsError55AndTheRestGo) {
  write_file(dir_ / "a.tmp", "x");
  write_file(dir_ / "b.tmp", "x");
  std::string why;
  if (!testing::lock_file(dir_ / "a.tmp", why)) GTEST_SKIP() << why;
  // A refused delete gives 55, and the locked file stays. As root, files that can be deleted are
  // still deleted alongside the refusal.
  delete_files("a.tmp");
  EXPECT_EQ(pending_error(), 55);
  clear_pending_error();
  if (geteuid() == 0) {  // without root the whole folder refuses; as root only a.tmp does
    delete_files("*.tmp");
    EXPECT_EQ(pending_error(), 55);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "b.tmp"));
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "a.tmp"));
  testing::unlock_file(dir_ / "a.tmp");
}

// --- special folders ----------------------------------------------------------------------

class SpecialFolder : public Files {
 protected:
  void SetUp() override {
    Files::SetUp();
    // HOME and both XDG variables are saved, either as their values or as absent. HOME then points
    // at a fresh folder, and the XDG variables are unset so tests start from the defaults.
    for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(v);
      saved_.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
    }
    home_ = dir_ / "home";
    std::filesystem::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    // Each variable is restored to its saved value, or unset when it was absent, before the base
    // TearDown runs.
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    Files::TearDown();
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::string home_;
};

TEST_F(SpecialFolder, ApplicationDataEndsWithASeparator) {
  // Every one of these kind names gives the data folder. An absolute XDG_DATA_HOME replaces the
  // default and is not given a doubled separator. A relative one is ignored.
  for (const char* kind : {"appdata", "APPDATA", "Application Data", "program data", "data"})
    EXPECT_EQ(special_folder(kind), home_ + "/.local/share/") << kind;
  setenv("XDG_DATA_HOME", (dir_ / "xdg data").c_str(), 1);
  EXPECT_EQ(special_folder("appdata"), dir_ / "xdg data/");
  setenv("XDG_DATA_HOME", (dir_ / "with slash/").c_str(), 1);
  EXPECT_EQ(special_folder("appdata"), dir_ / "with slash/");
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(special_folder("appdata"), home_ + "/.local/share/");
  // The tools build the backup folder from it.
  EXPECT_EQ(special_folder("appdata") + "KXSBD", home_ + "/.local/share/KXSBD");
}

// A fresh account has no data folder yet; the tools change into it right away.
TEST_F(SpecialFolder, ApplicationDataIsMadeWhenMissing) {
  ASSERT_FALSE(std::filesystem::exists(home_ + "/.local"));
  // The missing folder is made with owner-only permissions, along with its missing parents. The
  // nested XDG path at the end must be made as well.
  const std::string data = special_folder("appdata");
  EXPECT_TRUE(std::filesystem::is_directory(data));
  EXPECT_EQ(std::filesystem::status(data).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  change_folder(data);
  EXPECT_EQ(pending_error(), 0);
  setenv("XDG_DATA_HOME", (dir_ / "new data/deeper").c_str(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(special_folder("appdata")));
}

TEST_F(SpecialFolder, AnyOtherKindIsTheDesktop) {
  // With no Desktop folder and no user-dirs file, the result is ./.
  EXPECT_EQ(special_folder("desktop"), "./");  // nothing there yet
  std::filesystem::create_directory(home_ + "/Desktop");
  EXPECT_EQ(special_folder("desktop"), home_ + "/Desktop/");
  std::filesystem::create_directories(home_ + "/.config");
  std::filesystem::create_directories(home_ + "/Schreibtisch");
  // XDG_DESKTOP_DIR in user-dirs.dirs wins over ~/Desktop, with $HOME expanded. Any kind name that
  // is not a data name also gives the desktop.
  write_file(home_ + "/.config/user-dirs.dirs",
             "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
             "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  EXPECT_EQ(special_folder("Desktop"), home_ + "/Schreibtisch/");
  EXPECT_EQ(special_folder("anything"), home_ + "/Schreibtisch/");
  // XDG_CONFIG_HOME moves the file; an absolute path is taken as it is.
  const std::string cfg = dir_ / "cfg";
  std::filesystem::create_directories(cfg);
  write_file(cfg + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + dir_.path() + "\"\n");
  setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
  EXPECT_EQ(special_folder("desktop"), dir_.path() + "/");
  // A desktop that the file names but that does not exist falls back.
  write_file(cfg + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/gone\"\n");
  // When the desktop named in the file is missing, the result falls back to ~/Desktop, which
  // exists by now.
  EXPECT_EQ(special_folder("desktop"), home_ + "/Desktop/");
}

}  // namespace
}  // namespace kx
