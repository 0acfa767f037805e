// Where the program and the user's files live on this platform.
#pragma once

#include <string>

// The running program file.
std::string GetProgramFile();

// The folder of the running program file, with a trailing "/".
std::string GetProgramFolder();

// The current user's application-data folder ($XDG_DATA_HOME, by default
// ~/.local/share), with a trailing "/".
std::string GetAppDataFolder();

// The current user's home folder, with a trailing "/".
std::string GetHomeFolder();

// The current user's configuration folder ($XDG_CONFIG_HOME, by default
// ~/.config), with a trailing "/".
std::string GetConfigFolder();

// True when a file can be created in the folder.
bool IsFolderWritable(const std::string& folder);

// True when the program may keep files of its own in this folder (its
// program folder, or a folder below it): the folder can be written, and it
// is no installed program's folder. A package installs below /usr, where
// only the package manager changes files: a program started there by root
// writes to root's own folders, as every other user's does.
bool IsProgramFolderWritable(const std::string& folder);

// Where the program keeps the files it would keep beside itself when the
// program folder may not be written: $XDG_DATA_HOME/Corvina/ (by default
// ~/.local/share/Corvina/), with a trailing "/".
std::string GetUserDataFolder();

// Moves a damaged or foreign database file out of the way: it is renamed
// to "<file>.damaged-<seconds since 1970>" and its SQLite companions
// ("-wal", "-shm") are removed. The new name, or "" when the rename failed.
std::string MoveFileAside(const std::string& fileName);
