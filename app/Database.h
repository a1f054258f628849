// Which description database a run uses.
//
// The "Options"\"KVXFile" setting names it; a relative name is taken from
// the executable's folder (the current folder of a program started from the
// file manager is arbitrary). Without the setting the database is the
// executable's folder + "Vor.KVX" when that folder is writable (a save
// replaces the file through a new file beside it). Otherwise it lives in
// the user's data folder (Windows: %APPDATA%\Vorendo\; POSIX:
// $XDG_DATA_HOME/vorendo/, by default ~/.local/share/vorendo/), except that
// a Vor.KVX already in the unwritable executable folder is opened there
// read-only, with a notice, rather than losing the edits at closing.
#pragma once

#include <string>

struct TDatabaseChoice {
  std::string Path;
  bool ReadOnly = false;
  std::string Notice;  // shown to the user when not empty
};

// Setting: the KVXFile value, empty when the setting is missing. ExeFolder
// with its trailing delimiter.
TDatabaseChoice ChooseDatabase(const std::string& Setting, const std::string& ExeFolder);

// Whether a new file can be made in Folder (one is made and removed).
bool FolderWritable(const std::string& Folder);

// The user's data folder for the database, with its trailing delimiter
// (empty when the environment names none).
std::string UserDataFolder();

// The folder of the database's lookup caches, with its trailing delimiter
// (Windows: %LOCALAPPDATA%\Vorendo\Cache\kvx\; POSIX:
// $XDG_CACHE_HOME/vorendo/kvx/, by default ~/.cache/vorendo/kvx/), or empty
// when the environment names none. Made when the first cache is written.
std::string LookupCacheFolder();
