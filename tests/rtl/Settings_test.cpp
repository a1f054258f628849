// The settings store: defaults, number parsing, persistence. On Windows the
// registry key below is used and erased; elsewhere an INI file in a scratch
// folder.
#include <gtest/gtest.h>

#include <memory>

#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "rtl/Settings.h"
#include "tests/common/TestUtil.h"

namespace {

const char kKey[] = "Software\\Halvane\\VorendoTest";

class SettingsTest : public ::testing::Test {
 protected:
  vortest::ScratchDir dir;
  // Nested folders that do not exist yet: the first write makes them.
  std::string ini = dir.path() + "cfg" + rtl::PathDelim + "Halvane" + rtl::PathDelim + "Vor.ini";

  std::unique_ptr<TSettings> Open() { return std::make_unique<TSettings>(kKey, ini); }

  void SetUp() override { Open()->EraseAll(); }
  void TearDown() override { Open()->EraseAll(); }
};

TEST_F(SettingsTest, DefaultsAndNumberParsing) {
  auto s = Open();
  EXPECT_EQ(s->ReadString("Options", "Missing", "dflt"), "dflt");
  EXPECT_EQ(s->ReadInteger("Options", "Missing", 17), 17);
  EXPECT_TRUE(s->ReadBool("Options", "Missing", true));
  EXPECT_FALSE(s->ValueExists("Options", "Missing"));

  struct Case {
    const char* stored;
    int expected;  // with default 17
  };
  for (Case c : {Case{"42", 42}, Case{"-12", -12}, Case{"+5", 5}, Case{"0x02F0FFFF", 49348607},
                 Case{"0X1f", 31}, Case{"0xFFFFFFFF", -1}, Case{"2147483647", 2147483647},
                 Case{"-2147483648", -2147483647 - 1}, Case{"2147483648", 17}, Case{"abc", 17},
                 Case{"12abc", 17}, Case{"", 17}, Case{"0x", 17}, Case{"0x123456789", 17},
                 Case{"0xG1", 17}, Case{"-", 17}}) {
    s->WriteString("Options", "Number", c.stored);
    EXPECT_EQ(s->ReadInteger("Options", "Number", 17), c.expected) << '"' << c.stored << '"';
  }
  for (Case c :
       {Case{"1", 1}, Case{"2", 1}, Case{"-1", 1}, Case{"0", 0}, Case{"0x10", 1}, Case{"yes", 0}}) {
    s->WriteString("Options", "Flag", c.stored);
    EXPECT_EQ(s->ReadBool("Options", "Flag", false), c.expected != 0) << c.stored;
  }
}

TEST_F(SettingsTest, ValuesPersistAcrossInstancesAndSections) {
  {
    auto s = Open();
    s->WriteString("Options", "Path", "C:\\Dl\\tool.zip");
    s->WriteString("Options", "Odd", "line1\r\nline2 \\n = [x]");
    s->WriteInteger("Window", "Left", -30);
    s->WriteBool("Window", "Locked", true);
    s->WriteString("Window", "Empty", "");
    s->WriteString("Options", "Path", "again");  // rewrites in place
  }
  auto s = Open();
  EXPECT_EQ(s->ReadString("Options", "Path", ""), "again");
  EXPECT_EQ(s->ReadString("Options", "Odd", ""), "line1\r\nline2 \\n = [x]");
  EXPECT_EQ(s->ReadString("Window", "Left", ""), "-30");
  EXPECT_EQ(s->ReadInteger("Window", "Left", 0), -30);
  EXPECT_EQ(s->ReadString("Window", "Locked", ""), "1");
  EXPECT_TRUE(s->ValueExists("Window", "Empty"));
  EXPECT_EQ(s->ReadString("Window", "Empty", "dflt"), "");
  // Names are matched as registry names are, without regard to case.
  EXPECT_EQ(s->ReadInteger("WINDOW", "left", 0), -30);
  EXPECT_FALSE(s->ValueExists("Options", "Left"));

  if (!rtl::kWindows) {
    EXPECT_EQ(s->Location(), ini);
    EXPECT_TRUE(rtl::FileExists(ini));
    // The rewrite leaves no working file behind.
    int files = 0;
    rtl::ForEachEntry(rtl::ExtractFilePath(ini) + "*", [&](const rtl::TSearchRec&) {
      ++files;
      return true;
    });
    EXPECT_EQ(files, 1);
  }
  s->EraseAll();
  EXPECT_FALSE(s->ValueExists("Options", "Path"));
  EXPECT_EQ(Open()->ReadString("Options", "Path", "gone"), "gone");
}

// Two windows share the store: what one writes, the other's next read
// sees, also when its reads come as a batch (start-up) and when it wrote
// inside the batch itself.
TEST_F(SettingsTest, ReadsSeeAnotherInstancesWrites) {
  auto a = Open(), b = Open();
  a->WriteString("Search", "String", "first");
  EXPECT_EQ(b->ReadString("Search", "String", ""), "first");
  a->WriteString("Search", "String", "second one");
  EXPECT_EQ(b->ReadString("Search", "String", ""), "second one");
  {
    TSettings::TReadBatch batch(*b);
    EXPECT_EQ(b->ReadString("Search", "String", ""), "second one");
    EXPECT_EQ(b->ReadInteger("Position", "Width", 450), 450);
    b->WriteInteger("Position", "Width", 600);
    EXPECT_EQ(b->ReadInteger("Position", "Width", 450), 600);
    a->WriteString("Search", "String", "third, the longest");
  }
  EXPECT_EQ(b->ReadString("Search", "String", ""), "third, the longest");
  EXPECT_EQ(a->ReadInteger("Position", "Width", 450), 600);
}

TEST(SettingsParse, ParseIntegerAlone) {
  int v = 99;
  EXPECT_TRUE(TSettings::ParseInteger("0x7FFFFFFF", v));
  EXPECT_EQ(v, 2147483647);
  EXPECT_TRUE(TSettings::ParseInteger("0x80000000", v));
  EXPECT_EQ(v, -2147483647 - 1);
  v = 99;
  EXPECT_FALSE(TSettings::ParseInteger("1 2", v));
  EXPECT_FALSE(TSettings::ParseInteger("99999999999999999999", v));
  EXPECT_EQ(v, 99);
}

}  // namespace
