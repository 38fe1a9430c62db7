#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/core.h"
#include "platform/paths.h"

extern char** environ;

namespace kx {

namespace detail {

std::vector<std::string> split_command_line(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  bool have = false;  // "" is an argument of its own
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      have = true;
    } else if (c == ' ' && !quoted) {
      if (have) out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) out.push_back(cur);
  return out;
}

}  // namespace detail

namespace {

// Where a program name is looked for: its own path when it names a folder, else the
// folder of this executable and then every absolute folder on PATH (never the current
// folder by accident of an empty or relative PATH entry).
std::vector<std::string> candidates(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return {name};
  std::vector<std::string> out;
  if (std::string exe = detail::executable_folder(); !exe.empty()) out.push_back(exe + "/" + name);
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') out.push_back(dir + "/" + name);
    start = end + 1;
  }
  return out;
}

// The child is waited for on a thread of its own, so it never lingers as a zombie and
// nothing else of the process is reaped by accident.
void reap_later(pid_t pid) {
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Starts the program hidden: no terminal, standard streams on /dev/null, a session of
// its own, default signal handling. False when it could not be started.
bool spawn_hidden(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  bool started = false;
  for (const auto& path : candidates(program)) {
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), &fa, &attr, argv.data(), environ) == 0) {
      reap_later(pid);
      started = true;
      break;
    }
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return started;
}

}  // namespace

void run_hidden_command(const Text& command_line) {
  detail::enter();
  if (command_line.empty() || command_line.find('\0') != Text::npos) return;
  // First the whole line as a program's name; then program and arguments. The line
  // never goes to a shell, so nothing in it can start a second command.
  const std::string whole = detail::native_path(command_line);
  if (spawn_hidden(whole, {whole})) return;
  std::vector<std::string> args = detail::split_command_line(command_line);
  if (args.empty()) return;
  const std::string program = detail::native_path(args[0]);
  spawn_hidden(program, args);
}

}  // namespace kx
