/*
 * Settles where the description database lives and names the per-user folders for data and lookup
 * caches. ChooseDatabase tries its cases in a fixed order and returns at the first that fits: the
 * setting, a writable program folder, a database already in an unwritable one, then the user's
 * data folder. No state is kept between calls, but a probe file or a folder may be made on the
 * way.
 */
#include "app/Database.h"

#include <cstdlib>

#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace {

const char kDatabaseName[] = "Vor.KVX";

// An unset variable and an empty one look the same to the callers.
std::string Env(const char* Name) {
  const char* v = std::getenv(Name);
  return v ? std::string(v) : std::string();
}

}  // namespace

// Tests by making a file, since permission bits alone do not tell whether one can be made.
bool FolderWritable(const std::string& Folder) {
  std::string probe = rtl::MakeWorkFile("VOR", Folder);
  if (probe.empty()) return false;
  rtl::RemoveFile(probe);
  return true;
}

namespace {

// A per-user folder of the program's: on Windows WinTail below the folder
// the variable WinVar names; on POSIX PosixTail below $XdgVar when that is
// an absolute path, else below ~/HomeDefault. Empty when the base is unknown.
std::string UserFolder([[maybe_unused]] const char* WinVar, [[maybe_unused]] const char* XdgVar,
                       [[maybe_unused]] const char* HomeDefault,
                       [[maybe_unused]] const char* WinTail,
                       [[maybe_unused]] const char* PosixTail) {
#ifdef _WIN32
  std::string base = Env(WinVar);
  if (base.empty()) return "";
  return rtl::IncludeTrailingPathDelimiter(base) + WinTail;
#else
  std::string base = Env(XdgVar);
  // A relative XDG path is ignored, as it would change with the current folder.
  if (base.empty() || !rtl::IsAbsolutePath(base)) {
    std::string home = Env("HOME");
    if (home.empty()) return "";
    base = rtl::IncludeTrailingPathDelimiter(home) + HomeDefault;
  }
  return rtl::IncludeTrailingPathDelimiter(base) + PosixTail;
#endif
}

}  // namespace

std::string UserDataFolder() {
  return UserFolder("APPDATA", "XDG_DATA_HOME", ".local/share", "Vorendo\\", "vorendo/");
}

std::string LookupCacheFolder() {
  return UserFolder("LOCALAPPDATA", "XDG_CACHE_HOME", ".cache", "Vorendo\\Cache\\kvx\\",
                    "vorendo/kvx/");
}

TDatabaseChoice ChooseDatabase(const std::string& Setting, const std::string& ExeFolder) {
  TDatabaseChoice c;
  if (!Setting.empty()) {
    c.Path = rtl::IsAbsolutePath(Setting) ? Setting : ExeFolder + Setting;
    return c;
  }
  const std::string beside = ExeFolder + kDatabaseName;
  if (FolderWritable(ExeFolder)) {
    c.Path = beside;
    return c;
  }
  if (rtl::FileExists(beside)) {
    c.Path = beside;
    c.ReadOnly = true;
    c.Notice = "The folder of " + beside +
               " cannot be written: the descriptions are shown but cannot be changed.";
    return c;
  }
  std::string folder = UserDataFolder();
  if (folder.empty()) {
    c.Path = beside;
    return c;
  }
  // Made now, because a save needs the folder for its new file.
  rtl::ForceFolders(rtl::ExcludeTrailingPathDelimiter(folder));
  c.Path = folder + kDatabaseName;
  return c;
}
