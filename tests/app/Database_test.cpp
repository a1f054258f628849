// Which database a run uses: the setting, relative to the executable's
// folder; else beside the executable when that folder is writable; else an
// existing one there read-only; else the user's data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/Database.h"
#include "rtl/Fault.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/common/TestUtil.h"

using vortest::SetEnv;

TEST(Database, Choice) {
  vortest::ScratchDir dir;
  const std::string D(1, rtl::PathDelim);
  const std::string exe = dir.path();
  const std::string data = dir / "data";
  const char* env = rtl::kWindows ? "APPDATA" : "XDG_DATA_HOME";
  const char* old = std::getenv(env);
  const std::string saved = old ? old : "";
  SetEnv(env, data);
  const std::string userDb = data + D + (rtl::kWindows ? "Vorendo" : "vorendo") + D + "Vor.KVX";
  // A folder that does not exist stands for one that cannot be written.
  const std::string gone = dir / "gone" + D;
  const std::string locked = dir / "locked" + D;
  rtl::ForceFolders(dir / "locked");
  vortest::WriteText(locked + "Vor.KVX", "");
  struct Case {
    std::string setting, exe, path;
    bool readOnly;
  };
  const Case cases[] = {
      {"", exe, exe + "Vor.KVX", false},
      {"other.kvx", exe, exe + "other.kvx", false},
      {"sub" + D + "x.kvx", gone, gone + "sub" + D + "x.kvx", false},
      {dir / "abs.kvx", gone, dir / "abs.kvx", false},
      {"", gone, userDb, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting + " in " + c.exe);
    TDatabaseChoice choice = ChooseDatabase(c.setting, c.exe);
    EXPECT_EQ(choice.Path, c.path);
    EXPECT_EQ(choice.ReadOnly, c.readOnly);
    EXPECT_EQ(choice.Notice.empty(), !c.readOnly);
  }
  EXPECT_TRUE(rtl::DirectoryExists(rtl::ExtractFilePath(userDb)));
  // An executable folder that refuses new files but holds a database: that
  // one, read-only, with a notice.
  rtl::FaultHook previous = rtl::SetFaultHook([&](rtl::FaultPoint P, const std::string& Path) {
    return P == rtl::FaultPoint::Create && Path.rfind(locked, 0) == 0;
  });
  TDatabaseChoice choice = ChooseDatabase("", locked);
  rtl::SetFaultHook(previous);
  EXPECT_EQ(choice.Path, locked + "Vor.KVX");
  EXPECT_TRUE(choice.ReadOnly);
  EXPECT_NE(choice.Notice.find(locked + "Vor.KVX"), std::string::npos);
  EXPECT_TRUE(FolderWritable(exe));
  EXPECT_FALSE(FolderWritable(gone));
  SetEnv(env, saved);
}

// The lookup caches' folder: the platform's per-user cache folder; on
// POSIX a relative XDG_CACHE_HOME is ignored for ~/.cache.
TEST(Database, LookupCacheFolder) {
  struct Case {
    const char* env;
    std::string value, expected;
  };
  std::vector<Case> cases;
  if (rtl::kWindows) {
    cases = {{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local",
              "C:\\Users\\u\\AppData\\Local\\Vorendo\\Cache\\kvx\\"}};
  } else {
    cases = {{"XDG_CACHE_HOME", "/var/cache/u", "/var/cache/u/vorendo/kvx/"},
             {"XDG_CACHE_HOME", "relative", "/home/u/.cache/vorendo/kvx/"},
             {"XDG_CACHE_HOME", "", "/home/u/.cache/vorendo/kvx/"}};
  }
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  if (!rtl::kWindows) SetEnv("HOME", "/home/u");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const char* old = std::getenv(c.env);
    const std::string saved = old ? old : "";
    SetEnv(c.env, c.value);
    EXPECT_EQ(LookupCacheFolder(), c.expected);
    SetEnv(c.env, saved);
  }
  if (!rtl::kWindows) SetEnv("HOME", savedHome);
}
