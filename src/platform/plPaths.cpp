/*
 * Finds where the program and the user's files live on Linux: the running executable through
 * /proc/self/exe, the home folder from $HOME or else the password database, and the XDG data and
 * config folders. Each folder comes back with a trailing slash from WithTrailingSlash.
 * IsProgramFolderWritable adds a canonical-path test against /usr/ to the access check, and
 * MoveFileAside renames a damaged file with a seconds timestamp and deletes its SQLite -wal and
 * -shm files.
 */
#include "plPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}
}  // namespace

std::string GetProgramFile() {
  char buf[4096];
  // readlink writes no terminating NUL, so only n bytes are taken; a failure gives "", which
  // GetProgramFolder turns into "./".
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string GetProgramFolder() {
  const std::string file = GetProgramFile();
  if (file.empty()) return "./";
  return WithTrailingSlash(std::filesystem::path(file).parent_path().string());
}

std::string GetHomeFolder() {
  const char* home = std::getenv("HOME");
  // An empty $HOME is passed over like an unset one, falling to the password entry and then to
  // "/tmp/".
  if (home && *home) return WithTrailingSlash(home);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
    return WithTrailingSlash(pw->pw_dir);
  return "/tmp/";
}

std::string GetAppDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The base directory specification ignores relative paths.
  if (xdg && xdg[0] == '/') return WithTrailingSlash(xdg);
  return GetHomeFolder() + ".local/share/";
}

std::string GetConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return WithTrailingSlash(xdg);
  return GetHomeFolder() + ".config/";
}

bool IsFolderWritable(const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; }

bool IsProgramFolderWritable(const std::string& folder) {
  if (!IsFolderWritable(folder)) return false;
  std::error_code ec;
  // The appended "/" makes "/usr" itself match "/usr/" while "/usrlocal" does not;
  // "/usr/local/bin" matches too. A canonicalization error counts as not writable.
  const std::string real = std::filesystem::weakly_canonical(folder, ec).string() + "/";
  return !ec && real.rfind("/usr/", 0) != 0;
}

std::string GetUserDataFolder() { return GetAppDataFolder() + "Corvina/"; }

std::string MoveFileAside(const std::string& fileName) {
  const std::string aside =
      fileName + ".damaged-" +
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count());
  // The companions are removed only after a successful rename, so a failed rename leaves the
  // database and its journal files together.
  if (std::rename(fileName.c_str(), aside.c_str()) != 0) return "";
  std::remove((fileName + "-wal").c_str());
  std::remove((fileName + "-shm").c_str());
  return aside;
}
