/*
 * Checks how a command line is split into arguments and how arguments are quoted to survive that
 * split. One table of lines and expected results drives the narrow and the wide splitter, and on
 * Windows the system's own parser runs over the same table, so a wrong expectation shows there.
 * Two more tests go the other way, from arguments to quoted text and back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Shell.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
  const char* line;
  Args args;
};

const std::vector<SplitCase>& SplitCases() {
  // In a quoted stretch a doubled quote gives one literal quote and ends the stretch. So in "a""b
  // c" d the pair yields a"b, the blank ends that argument, and the quote after c opens a new
  // stretch that holds the blank and d. With three quotes in a row the third reopens the stretch,
  // which keeps b c together.
  static const std::vector<SplitCase> cases = {
      // A quoted drive root: the doubled backslash is one before a closing quote.
      {R"(vor.exe "C:\\")", {"vor.exe", R"(C:\)"}},
      // One backslash escapes the quote, so the argument runs on.
      {R"(vor.exe "C:\" next)", {"vor.exe", R"(C:" next)"}},
      {R"(vor.exe "C:\" "D:\x")", {"vor.exe", R"(C:" D:\x)"}},
      {R"("C:\Program Files\Vorendo\vor.exe" "C:\My Files\a b.txt")",
       {R"(C:\Program Files\Vorendo\vor.exe)", R"(C:\My Files\a b.txt)"}},
      {R"(C:\vor\vor.exe C:\Dl\tool.zip)", {R"(C:\vor\vor.exe)", R"(C:\Dl\tool.zip)"}},
      // The program name knows no escapes; what follows its quote is argument 1.
      {R"("C:\a b\"c d)", {R"(C:\a b\)", "c", "d"}},
      {R"("a b"c d)", {"a b", "c", "d"}},
      {"p  a\t\tb \t", {"p", "a", "b"}},
      {"p\t\"x y\"\tz", {"p", "x y", "z"}},
      {"  lead x", {"", "lead", "x"}},
      {"", {}},
      // Empty arguments.
      {R"(p "" "" x)", {"p", "", "", "x"}},
      {R"(p "")", {"p", ""}},
      {R"(p ")", {"p", ""}},
      // Unbalanced quotes run to the end.
      {R"(p "unbalanced arg)", {"p", "unbalanced arg"}},
      {R"(p a"b c)", {"p", "ab c"}},
      // Backslashes: literal unless before a quote.
      {R"(p a\\\"b)", {"p", R"(a\"b)"}},
      {R"(p a\\b\)", {"p", R"(a\\b\)"}},
      {R"(p a\\\\"b c")", {"p", R"(a\\b c)"}},
      {R"(p \"x\")", {"p", R"("x")"}},
      // Runs of quotes.
      {R"(p a""b)", {"p", "ab"}},
      {R"(p "a""b c" d)", {"p", R"(a"b)", "c d"}},
      {R"(p "a"""b c" d)", {"p", R"(a"b c)", "d"}},
      {R"(p """" x)", {"p", R"(" x)"}},
      {R"(p """)", {"p", R"(")"}},
      {R"(p "a""b""c" d)", {"p", R"(a"bc d)"}},
  };
  return cases;
}

// Turns each byte into one wide character, which is right for ASCII alone. The table therefore
// stays within ASCII, and the other characters are tested with literals written out in both
// widths.
std::wstring Widen(const std::string& S) { return std::wstring(S.begin(), S.end()); }

TEST(CommandLine, SplitsByThePlatformRules) {
  for (const SplitCase& c : SplitCases()) {
    EXPECT_EQ(rtl::SplitCommandLine(std::string(c.line)), c.args) << c.line;
    std::vector<std::wstring> wide;
    for (const std::string& a : c.args) wide.push_back(Widen(a));
    EXPECT_EQ(rtl::SplitCommandLine(Widen(c.line)), wide) << c.line;
  }
  // Characters outside ASCII pass through in both widths.
  EXPECT_EQ(rtl::SplitCommandLine(std::string("p \"C:\\d\xC3\xBCr \xE2\x82\xAC\\\\\"")),
            (Args{"p", "C:\\d\xC3\xBCr \xE2\x82\xAC\\"}));
  EXPECT_EQ(rtl::SplitCommandLine(std::wstring(L"p \"C:\\d\u00FCr \u20AC\\\\\"")),
            (std::vector<std::wstring>{L"p", L"C:\\d\u00FCr \u20AC\\"}));
}

TEST(CommandLine, SplitGivesBackWhatQuotingJoined) {
  // The program name comes first in each list because it is split by simpler rules. The others
  // hold what quoting must protect: a backslash at the end, a quote after backslashes, a tab and
  // an empty argument.
  for (const Args& args : std::vector<Args>{
           {"vor.exe", R"(C:\)"},
           {"vor.exe", R"(C:\My Files\)", ""},
           {"p", R"(say "hi")", R"(a\\"b)", "tab\there", R"(back\slash)", R"(\\server\share\)"},
           {"p", R"(""")", R"(a""b c)"}}) {
    EXPECT_EQ(rtl::SplitCommandLine(rtl::QuoteCommandLine(args)), args)
        << rtl::QuoteCommandLine(args);
  }
}

TEST(CommandLine, QuotedArgumentIsAlwaysQuotedAndSplitsBackWhole) {
  struct Case {
    const char* arg;
    const char* quoted;
  };
  for (const Case& c : {Case{R"(C:\)", R"("C:\\")"}, Case{"plain", R"("plain")"},
                        Case{R"(C:\My Files\a b.txt)", R"("C:\My Files\a b.txt")"},
                        Case{R"(\\server\share\)", R"("\\server\share\\")"}, Case{"", R"("")"}}) {
    EXPECT_EQ(rtl::QuotedArgument(c.arg), c.quoted) << c.arg;
    // The leading p takes the place of the program name, where backslashes escape nothing. In that
    // place "C:\\" would keep both backslashes.
    EXPECT_EQ(rtl::SplitCommandLine("p " + rtl::QuotedArgument(c.arg)), (Args{"p", c.arg}))
        << c.arg;
  }
}

#ifdef _WIN32
// The table agrees with the system's own parser.
TEST(CommandLine, SplitsLikeTheSystem) {
  for (const SplitCase& c : SplitCases()) {
    if (!*c.line) continue;  // the system substitutes the module's path
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW(Widen(c.line).c_str(), &n);
    ASSERT_NE(argv, nullptr) << c.line;
    // The strings are copied out first, since LocalFree releases the pointer array and the strings
    // together.
    std::vector<std::wstring> got(argv, argv + n);
    LocalFree(argv);
    EXPECT_EQ(rtl::SplitCommandLine(Widen(c.line)), got) << c.line;
  }
}
#endif

}  // namespace
