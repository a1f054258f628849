// Process start on POSIX: posix_spawn with an argument vector (no shell
// ever reads the arguments); the shell verbs go to xdg-open.
#include "rtl/Shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "rtl/Internal.h"

extern char** environ;

namespace rtl {
namespace {

// Starts Args; returns the child's id or -1 (the reason is recorded).
pid_t Spawn(const std::vector<std::string>& Args) {
  if (Args.empty() || Args[0].empty()) {
    detail::RecordError(EINVAL);
    return -1;
  }
  std::vector<char*> argv;
  for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    detail::RecordError(rc);
    return -1;
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A path that begins with '-' would read as an option to the opener.
std::string AsOperand(const std::string& Target) {
  return !Target.empty() && Target[0] == '-' ? "./" + Target : Target;
}

}  // namespace

bool StartProcess(const std::vector<std::string>& Args) {
  pid_t pid = Spawn(Args);
  if (pid < 0) return false;
  // Nobody waits for the program; a detached reaper keeps it from
  // lingering as a zombie once it ends.
  std::thread([pid] { Wait(pid); }).detach();
  return true;
}

int RunAndWait(const std::vector<std::string>& Args) {
  pid_t pid = Spawn(Args);
  return pid < 0 ? -1 : Wait(pid);
}

bool ShellOpen(const std::string& Target) { return StartProcess({"xdg-open", AsOperand(Target)}); }

bool ShellExplore(const std::string& Folder) {
  return StartProcess({"xdg-open", AsOperand(Folder)});
}

}  // namespace rtl
