/*
 * Reads the generator's line-based source files into numbered, comment-free lines of words, and
 * supplies the shared helpers for failing, parsing numbers, writing files and seeding. read_source
 * strips comments and blank lines and splits each kept line with split_words. Callers report
 * problems through fail, which throws SourceError tagged with the file and the original line
 * number. write_file goes through a temporary sibling file and a rename.
 */
#include "common.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kxgen {

// Splits on any run of whitespace, so "a  b\tc" gives three words and leading or trailing blanks
// add none.
std::vector<std::string> split_words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

std::vector<SourceLine> read_source(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError("cannot read " + path.string());
  std::vector<SourceLine> lines;
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    // Counts every physical line, dropped comment and blank ones included, so errors name the line
    // as it appears in the file.
    ++number;
    // Drops the carriage return of CRLF line endings before any other check.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // A comment starts at a '#' that begins a word, unless that word is a colour
    // (#RRGGBB or #RRGGBBAA); a '#' inside a word is a sharp, as in F#4.
    size_t hash = std::string::npos;
    for (size_t at = raw.find('#'); at != std::string::npos; at = raw.find('#', at + 1)) {
      if (at > 0 && raw[at - 1] != ' ' && raw[at - 1] != '\t') continue;
      size_t end = at + 1;
      while (end < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[end]))) ++end;
      size_t digits = end - at - 1;
      // Example: in "fill #FF8800 # warm" the first '#' has six hex digits and then a space, so it
      // is a colour and the scan goes on; the second '#' has none, so the comment starts there.
      bool colour = (digits == 6 || digits == 8) && (end == raw.size() || raw[end] == ' ' || raw[end] == '\t');
      if (!colour) {
        hash = at;
        break;
      }
    }
    std::string text = hash == std::string::npos ? raw : raw.substr(0, hash);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    size_t start = text.find_first_not_of(" \t");
    // A line that is empty once its comment is removed is dropped entirely.
    if (start == std::string::npos) continue;
    SourceLine line;
    line.number = number;
    line.text = text.substr(start);
    line.words = split_words(line.text);
    lines.push_back(std::move(line));
  }
  return lines;
}

void fail(const std::filesystem::path& path, int line, const std::string& what) {
  throw SourceError(path.string() + ":" + std::to_string(line) + ": " + what);
}

double parse_number(const std::string& word, const std::filesystem::path& path, int line) {
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(word.c_str(), &end);
  // Rejects an empty word, trailing characters such as "12px", and out-of-range values, which set
  // errno; errno is cleared first so an older error is not mistaken for this one.
  if (end == word.c_str() || *end != '\0' || errno != 0) fail(path, line, "not a number: " + word);
  return v;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // Write beside the target and rename, so an interrupted build never leaves half a file.
  auto tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Checked after the write, so a failure to open or to write lands here; the stream closes at
    // the end of the block, before the rename.
    if (!out) throw SourceError("cannot write " + tmp.string());
  }
  std::filesystem::rename(tmp, path);
}

uint32_t name_seed(const std::string& name) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : name) {
    // Each step xors in one byte, then multiplies by the FNV prime.
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

}  // namespace kxgen
