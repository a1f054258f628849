/*
 * Turns parsed options into the start record a TfrmVor is built from, and prints database problems
 * for the commands. CliStart needs options that were already parsed, and DatabaseMissing needs the
 * path that CliStart settled on.
 */
#include "cli/Start.h"

#include <cstdio>

#include "app/Database.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "rtl/Settings.h"

std::string CliTargetPath(const std::string& Argument) {
  // Expanding a lossy argument would change its text, and IsLossyArgument, which compares text,
  // would no longer recognise it.
  if (Argument.empty() || IsLossyArgument(Argument)) return Argument;
  return rtl::ExpandFileName(Argument);
}

CliOptions& DatabaseOption(CliOptions& Opt) {
  return Opt.Option("db", "FILE", "the description database (default: the window's)");
}

TVorStart CliStart(const CliOptions& Opt, bool ReadOnly, const std::string& Argument,
                   bool HasArgument) {
  TVorStart s;
  s.HasArgument = HasArgument;
  s.ArgumentLossy = HasArgument && IsLossyArgument(Argument);
  s.Argument = HasArgument ? CliTargetPath(Argument) : Argument;
  s.Headless = true;
  s.ReadOnlyDatabase = ReadOnly;
  s.DatabaseFile = Opt.Value("db");
  s.LookupCacheFolder = LookupCacheFolder();
  // An empty --db value also lands here. With a path given, the settings are not consulted.
  if (s.DatabaseFile.empty()) {
    TSettings settings(s.SettingsKey);
    TDatabaseChoice c =
        ChooseDatabase(settings.ReadString("Options", "KVXFile", ""), rtl::ExeFolder());
    s.DatabaseFile = c.Path;
    // The choice can only add read-only; it does not lift the caller's request.
    if (c.ReadOnly) s.ReadOnlyDatabase = true;
  }
  return s;
}

bool DatabaseMissing(const TVorStart& Start) {
  if (rtl::FileExists(Start.DatabaseFile)) return false;
  std::fprintf(stderr, "vorcli: the database %s does not exist\n", Start.DatabaseFile.c_str());
  return true;
}

void PrintErrors(const THeadlessView& View) {
  for (const std::string& e : View.Errors) std::fprintf(stderr, "vorcli: %s\n", e.c_str());
}
