// Collation, case mapping, date texts and the time-zone bias, as the user's
// locale gives them: the tests check the properties the database relies on,
// not one locale's exact texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/FileSys.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"

#ifndef _WIN32
#include <unicode/uloc.h>
#endif

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// Keys as the database stores them: letters of both cases, digits, blanks,
// punctuation and Latin-1 letters (é, Ä).
const std::vector<std::string> kKeys = {"",
                                        "a",
                                        "A",
                                        "b",
                                        "B",
                                        "ab",
                                        "aB",
                                        "Ab",
                                        "abc",
                                        "ABC",
                                        "abd",
                                        "ABD",
                                        "a b",
                                        "a-b",
                                        "1",
                                        "10",
                                        "2",
                                        "e",
                                        "E",
                                        "f",
                                        "\xE9",
                                        "\xC9",
                                        "\xC4",
                                        "readme.txt",
                                        "ReadMe.TXT",
                                        "C:\\Dl\\tool.zip",
                                        "c:\\dl\\TOOL.ZIP",
                                        "zeta",
                                        "Zeta"};

TEST(Collation, CaseRanksBelowEveryOtherDifference) {
  struct Case {
    const char* lo;
    const char* hi;
  };
  // Strictly ordered pairs, with case: "a" < "A" < "b" < "B".
  for (Case c : {Case{"a", "B"}, Case{"a", "A"}, Case{"A", "b"}, Case{"b", "B"}, Case{"abc", "ABD"},
                 Case{"ABC", "abd"}, Case{"e", "\xE9"}, Case{"\xE9", "f"}}) {
    EXPECT_LT(rtl::CollateCompare(c.lo, c.hi, false), 0) << c.lo << " < " << c.hi;
    EXPECT_GT(rtl::CollateCompare(c.hi, c.lo, false), 0) << c.hi << " > " << c.lo;
  }
  // Without case only the letters count.
  EXPECT_EQ(rtl::CollateCompare("abc", "ABC", true), 0);
  EXPECT_EQ(rtl::CollateCompare("ReadMe.TXT", "readme.txt", true), 0);
  EXPECT_EQ(rtl::CollateCompare("\xE9", "\xC9", true), 0);
  EXPECT_LT(rtl::CollateCompare("a", "B", true), 0);
  EXPECT_LT(rtl::CollateCompare("ABC", "abd", true), 0);
  EXPECT_NE(rtl::CollateCompare("e", "\xE9", true), 0);
  EXPECT_TRUE(rtl::AnsiSameText("Zeta", "zETA"));
}

TEST(Collation, TotalOrderConsistentBetweenBothStrengths) {
  for (const auto& a : kKeys) {
    EXPECT_EQ(rtl::CollateCompare(a, a, false), 0);
    for (const auto& b : kKeys) {
      int withCase = rtl::CollateCompare(a, b, false);
      int blind = rtl::CollateCompare(a, b, true);
      EXPECT_EQ(Sign(withCase), -Sign(rtl::CollateCompare(b, a, false))) << a << " / " << b;
      // A list in case-blind order is also in case order: a case-blind
      // difference decides the order with case too. (Windows ranks a hyphen
      // or apostrophe, which its word sort nearly ignores, below case.)
      bool special = a.find_first_of("-'") != a.npos || b.find_first_of("-'") != b.npos;
      if (blind != 0 && !(rtl::kWindows && special)) {
        EXPECT_EQ(Sign(withCase), Sign(blind)) << a << " / " << b;
      }
      if (a != b) {
        EXPECT_NE(withCase, 0) << a << " / " << b;
      }
    }
  }
}

TEST(Collation, SortKeysAgreeWithCompare) {
  for (bool ignoreCase : {false, true}) {
    for (const auto& a : kKeys) {
      std::string ka = rtl::CollateSortKey(a, ignoreCase);
      for (const auto& b : kKeys) {
        std::string kb = rtl::CollateSortKey(b, ignoreCase);
        EXPECT_EQ(Sign(ka.compare(kb)), Sign(rtl::CollateCompare(a, b, ignoreCase)))
            << a << " / " << b << (ignoreCase ? " (ignoring case)" : "");
      }
    }
  }
}

TEST(Collation, CaseMapping) {
  EXPECT_EQ(rtl::AnsiUpperCase("ReadMe.txt"), "README.TXT");
  EXPECT_EQ(rtl::AnsiLowerCase("ReadMe.TXT"), "readme.txt");
  // Latin-1 letters keep their single byte.
  EXPECT_EQ(rtl::AnsiUpperCase("caf\xE9"), "CAF\xC9");
  EXPECT_EQ(rtl::AnsiLowerCase("\xC4rger"), "\xE4rger");
}

TEST(WideText, InThePlatformsEncoding) {
  // Windows: the ANSI code page (1252 here), nothing for a character it
  // lacks but "?"; POSIX: UTF-8.
  struct Case {
    std::u16string wide;
    const char* windows;
    const char* posix;
  } cases[] = {
      {u"", "", ""},
      {u"Halvane 1.0", "Halvane 1.0", "Halvane 1.0"},
      {u"(C) \u00A9 caf\u00E9", "(C) \xA9 caf\xE9", "(C) \xC2\xA9 caf\xC3\xA9"},
      {u"\u3042\u0141", "??", "\xE3\x81\x82\xC5\x81"},  // no best-fit "L" for the L-stroke
      {std::u16string(1, char16_t(0xD800)) + u"x", "?x", "?x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rtl::WideToText(c.wide), rtl::kWindows ? c.windows : c.posix) << c.posix;
}

TEST(DateText, MidnightShowsTheDateAlone) {
  TDateTime day = rtl::EncodeDate(2024, 3, 5);
  std::string date = rtl::DateToStr(day);
  ASSERT_FALSE(date.empty());
  EXPECT_NE(date.find('5'), std::string::npos) << date;
  EXPECT_NE(date.find('3'), std::string::npos) << date;
  EXPECT_EQ(rtl::DateTimeToStr(day), date);

  TDateTime later = day + rtl::EncodeTime(15, 4, 37, 0);
  std::string time = rtl::TimeToStr(later);
  EXPECT_NE(time.find("04"), std::string::npos) << time;
  EXPECT_NE(time.find("37"), std::string::npos) << time;  // the long time has seconds
  EXPECT_EQ(rtl::DateTimeToStr(later), date + " " + time);
  // One second after midnight is not midnight.
  TDateTime justAfter = day + rtl::EncodeTime(0, 0, 1, 0);
  EXPECT_EQ(rtl::DateTimeToStr(justAfter), date + " " + rtl::TimeToStr(justAfter));
  EXPECT_NE(rtl::TimeToStr(justAfter).find("01"), std::string::npos);
}

// The forms of a process without a language (C or POSIX, or nothing set):
// ICU's en_US_POSIX short date and medium time, also where the date is made
// without ICU, at the edges of days, months, leap years and the years where
// it hands over to ICU.
TEST(DateText, TheFormsOfNoLanguage) {
#ifdef _WIN32
  GTEST_SKIP() << "the user's own forms";
#else
  if (std::string(uloc_getDefault()) != "en_US_POSIX") GTEST_SKIP() << "a language is set";
#endif
  // A day before 1899-12-30 counts back, its time of day forward.
  auto at = [](int Y, int M, int D, int h, int m, int s, int ms) {
    const TDateTime day = rtl::EncodeDate(Y, M, D), time = rtl::EncodeTime(h, m, s, ms);
    return day < 0 ? day - time : day + time;
  };
  struct Case {
    TDateTime value;
    const char* date;
    const char* time;
  } cases[] = {
      {at(2025, 12, 9, 12, 0, 0, 0), "12/9/25", "12:00:00 PM"},
      {at(2000, 1, 1, 0, 0, 0, 0), "1/1/00", "12:00:00 AM"},
      {at(2026, 12, 25, 9, 40, 15, 0), "12/25/26", "9:40:15 AM"},
      {at(1999, 2, 28, 13, 5, 9, 0), "2/28/99", "1:05:09 PM"},
      {at(2024, 2, 29, 23, 59, 59, 999), "2/29/24", "11:59:59 PM"},
      {at(2100, 3, 1, 0, 0, 1, 0), "3/1/00", "12:00:01 AM"},
      {at(9999, 12, 31, 12, 30, 0, 0), "12/31/99", "12:30:00 PM"},
      {at(1899, 12, 29, 6, 0, 0, 0), "12/29/99", "6:00:00 AM"},
      {at(1601, 1, 1, 11, 0, 0, 0), "1/1/01", "11:00:00 AM"},
      {at(1600, 12, 31, 18, 0, 0, 0), "12/31/00", "6:00:00 PM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtl::DateToStr(c.value), c.date) << c.value;
    EXPECT_EQ(rtl::TimeToStr(c.value), c.time) << c.value;
  }
}

TEST(TimeZone, BiasMatchesTheLocalTimeOfNow) {
  // UTC = local + bias, for the current instant.
  TDateTime now = rtl::Now();
  TFileTime local = rtl::DateTimeToFileTime(now);
  TFileTime utc = rtl::LocalToUtcFileTime(local);
  int64_t minutes = (utc - local) / (60 * 10000000LL);
  EXPECT_EQ(minutes, rtl::TimeZoneBias());
  EXPECT_EQ(rtl::UtcToLocalFileTime(utc), local);
}

}  // namespace
