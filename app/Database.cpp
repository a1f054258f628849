#include "app/Database.h"

#include <cstdlib>

#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace {

const char kDatabaseName[] = "Vor.KVX";

std::string Env(const char* Name) {
  const char* v = std::getenv(Name);
  return v ? std::string(v) : std::string();
}

}  // namespace

bool FolderWritable(const std::string& Folder) {
  std::string probe = rtl::MakeWorkFile("VOR", Folder);
  if (probe.empty()) return false;
  rtl::RemoveFile(probe);
  return true;
}

std::string UserDataFolder() {
#ifdef _WIN32
  std::string base = Env("APPDATA");
  if (base.empty()) return "";
  return rtl::IncludeTrailingPathDelimiter(base) + "Vorendo\\";
#else
  std::string base = Env("XDG_DATA_HOME");
  if (base.empty() || !rtl::IsAbsolutePath(base)) {
    std::string home = Env("HOME");
    if (home.empty()) return "";
    base = rtl::IncludeTrailingPathDelimiter(home) + ".local/share";
  }
  return rtl::IncludeTrailingPathDelimiter(base) + "vorendo/";
#endif
}

std::string LookupCacheFolder() {
#ifdef _WIN32
  std::string base = Env("LOCALAPPDATA");
  if (base.empty()) return "";
  return rtl::IncludeTrailingPathDelimiter(base) + "Vorendo\\Cache\\kvx\\";
#else
  std::string base = Env("XDG_CACHE_HOME");
  if (base.empty() || !rtl::IsAbsolutePath(base)) {
    std::string home = Env("HOME");
    if (home.empty()) return "";
    base = rtl::IncludeTrailingPathDelimiter(home) + ".cache";
  }
  return rtl::IncludeTrailingPathDelimiter(base) + "vorendo/kvx/";
#endif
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
  rtl::ForceFolders(rtl::ExcludeTrailingPathDelimiter(folder));
  c.Path = folder + kDatabaseName;
  return c;
}
