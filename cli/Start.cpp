#include "cli/Start.h"

#include <cstdio>

#include "app/Database.h"
#include "rtl/FileSys.h"
#include "rtl/Settings.h"

TVorStart CliStart(const std::string& DbOption, bool ReadOnly, const std::string& Argument,
                   bool HasArgument) {
  TVorStart s;
  s.HasArgument = HasArgument;
  s.Argument = Argument;
  s.ArgumentLossy = HasArgument && IsLossyArgument(Argument);
  s.Headless = true;
  s.ReadOnlyDatabase = ReadOnly;
  s.DatabaseFile = DbOption;
  s.LookupCacheFolder = LookupCacheFolder();
  if (s.DatabaseFile.empty()) {
    TSettings settings(s.SettingsKey);
    TDatabaseChoice c =
        ChooseDatabase(settings.ReadString("Options", "KVXFile", ""), rtl::ExeFolder());
    s.DatabaseFile = c.Path;
    if (c.ReadOnly) s.ReadOnlyDatabase = true;
  }
  return s;
}

void PrintErrors(const THeadlessView& View) {
  for (const std::string& e : View.Errors) std::fprintf(stderr, "vorcli: %s\n", e.c_str());
}
