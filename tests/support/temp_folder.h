// A temporary folder for a test, made current while the test runs, removed afterwards;
// and a way to make one file refuse writes and deletion even for root.
#pragma once
#include <string>
#include <vector>

namespace kx::testing {

class TempFolder {
 public:
  // Creates the folder; with `enter`, makes it current until destruction.
  explicit TempFolder(bool enter = true);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);  // "" when missing

// Makes `path` refuse being written or deleted: the immutable attribute as root, file and
// folder modes otherwise. Returns false (with a reason) when this file system can't.
// unlock_file restores it; TempFolder's destructor undoes every lock that is left.
bool lock_file(const std::string& path, std::string& why_not);
void unlock_file(const std::string& path);

}  // namespace kx::testing
