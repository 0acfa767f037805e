/*
 * Starts and stops child processes and collects a shell command's output. StartChild forks and
 * execs the program, StopChild kills what StartChild started and reaps it, and CommandOutput reads
 * a command's output through popen.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

pid_t StartChild(const std::vector<std::string>& args, bool quiet) {
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The parent's pid is read before the fork so that the check compares against the real parent.
    // If that parent has already ended, the child quits instead of running as an orphan.
    EndWithParent(parent);
    ::setpgid(0, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (quiet) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

void StopChild(pid_t& pid) {
  // Zero or negative means there is no child. Because pid is set to -1 after the wait, a second
  // call does nothing.
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return output;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) output.append(buf.data(), n);
  ::pclose(pipe);
  return output;
}
