// Processes a test starts (servers, browsers, programs under test) end with
// the test: killed by a time-out or by hand, the test leaves none running.
#pragma once

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

// Call in the child right after fork(), with the parent's pid taken before
// the fork: the child is killed when the parent ends, and ends at once when
// the parent ended before this call.
inline void EndWithParent(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
}

// Starts args[0] (found on PATH) as a child that ends with the test, in a
// process group of its own; its output goes to /dev/null when quiet.
pid_t StartChild(const std::vector<std::string>& args, bool quiet = true);
// Kills the child's process group and waits for the child.
void StopChild(pid_t& pid);

// Runs a shell command to its end and returns what it wrote to its
// standard output (its errors are dropped).
std::string CommandOutput(const std::string& command);
