/*
 * Checks path splitting, path expansion, command-line quoting and process starts in rtl against
 * fixed expectations. Table paths are written with '/' and converted by one helper, so the same
 * rows serve each platform; what differs, such as drive letters, sits behind rtl::kWindows. The
 * tests share no variables, but expansion is compared with the process's current folder, which
 * must not change meanwhile.
 */
#include <gtest/gtest.h>

#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "rtl/Shell.h"

namespace {

// Paths written with '/' in the table, turned into the platform's form.
std::string P(std::string s) {
  for (char& c : s)
    if (c == '/') c = rtl::PathDelim;
  return s;
}

TEST(Paths, SplittingAndExtensions) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
  };
  // Only the last component is searched for the extension, so "/a.b/file" has none. The last dot
  // decides: "file.tar.gz" gives ".gz", and ".profile" is all extension.
  for (Case c : {Case{"/a/b/file.txt", "/a/b/", "file.txt", ".txt"},
                 Case{"file.tar.gz", "", "file.tar.gz", ".gz"},
                 Case{"/a.b/file", "/a.b/", "file", ""}, Case{"/a/b/", "/a/b/", "", ""},
                 Case{".profile", "", ".profile", ".profile"}, Case{"", "", "", ""}}) {
    EXPECT_EQ(rtl::ExtractFilePath(P(c.path)), P(c.folder)) << c.path;
    EXPECT_EQ(rtl::ExtractFileName(P(c.path)), c.name) << c.path;
    EXPECT_EQ(rtl::ExtractFileExt(P(c.path)), c.ext) << c.path;
  }
  EXPECT_EQ(rtl::ChangeFileExt(P("/a.b/file.txt"), ".bak"), P("/a.b/file.bak"));
  // With no extension to replace, the new one is appended; taking the folder's dot for it would
  // give "/a.bak".
  EXPECT_EQ(rtl::ChangeFileExt(P("/a.b/file"), ".bak"), P("/a.b/file.bak"));
  EXPECT_EQ(rtl::ChangeFileExt("x.kvx", ""), "x");
  EXPECT_EQ(rtl::IncludeTrailingPathDelimiter(P("/a")), P("/a/"));
  EXPECT_EQ(rtl::IncludeTrailingPathDelimiter(P("/a/")), P("/a/"));
  EXPECT_EQ(rtl::ExcludeTrailingPathDelimiter(P("/a/")), P("/a"));
  // The root keeps its delimiter, as removing it would leave an empty path.
  EXPECT_EQ(rtl::ExcludeTrailingPathDelimiter(P("/")), P("/"));
  if (rtl::kWindows) {
    EXPECT_EQ(rtl::ExtractFilePath("C:file.txt"), "C:");
    EXPECT_EQ(rtl::ExtractFileName("C:\\Dl/tool.zip"), "tool.zip");
    EXPECT_EQ(rtl::ExcludeTrailingPathDelimiter("C:\\"), "C:\\");
    EXPECT_TRUE(rtl::IsAbsolutePath("C:\\x"));
    EXPECT_TRUE(rtl::IsAbsolutePath("\\\\server\\share\\x"));
    EXPECT_FALSE(rtl::IsAbsolutePath("x\\y"));
  } else {
    EXPECT_EQ(rtl::ExtractFileName("a\\b.txt"), "a\\b.txt");  // '\' is a name character
    EXPECT_TRUE(rtl::IsAbsolutePath("/x"));
    EXPECT_FALSE(rtl::IsAbsolutePath("x/y"));
  }
}

TEST(Paths, ArchiveNamesAndExpansion) {
  EXPECT_EQ(rtl::ArchiveNameToPath("dir/sub\\file.txt"),
            rtl::kWindows ? "dir\\sub\\file.txt" : "dir/sub/file.txt");
  std::string cur = rtl::IncludeTrailingPathDelimiter(rtl::CurrentFolder());
  EXPECT_EQ(rtl::ExpandFileName(P("a/./b/../c.txt")), cur + P("a/c.txt"));
  std::string root = rtl::kWindows ? cur.substr(0, 3) : "/";
  // The second ".." has no folder left to remove and stops at the root; the trailing delimiter
  // survives.
  EXPECT_EQ(rtl::ExpandFileName(root + P("x/../../y/")), root + P("y/"));
  EXPECT_TRUE(rtl::IsAbsolutePath(rtl::ExpandFileName("z")));
  if (rtl::kWindows) {
    EXPECT_EQ(rtl::ExpandFileName(cur.substr(0, 2) + "a\\b"), cur + "a\\b");
    // Picks a drive other than the current one, so the relative part is expected under that
    // drive's root and not under cur.
    std::string other = cur[0] == 'Q' ? "R:" : "Q:";
    EXPECT_EQ(rtl::ExpandFileName(other + "a/b"), other + "\\a\\b");
  }
}

TEST(CommandLine, QuotingFollowsTheRuntimeParser) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  // Backslashes are doubled only before a quote, the closing one included: two backslashes and a
  // quote become five backslashes and the quote. An empty argument needs its own pair of quotes,
  // or it would vanish from the line.
  for (const Case& c : std::vector<Case>{
           {{"vor.exe", "C:\\Dl\\tool.zip"}, "vor.exe C:\\Dl\\tool.zip"},
           {{"vor.exe", "C:\\My Files\\a b.txt"}, "vor.exe \"C:\\My Files\\a b.txt\""},
           {{"p", ""}, "p \"\""},
           {{"p", "say \"hi\""}, "p \"say \\\"hi\\\"\""},
           {{"p", "C:\\dir with space\\"}, "p \"C:\\dir with space\\\\\""},
           {{"p", "a\\\\\"b"}, "p \"a\\\\\\\\\\\"b\""},
           {{"p", "tab\there"}, "p \"tab\there\""},
           {{"p", "back\\slash"}, "p back\\slash"}}) {
    EXPECT_EQ(rtl::QuoteCommandLine(c.args), c.line);
  }
}

TEST(Process, MissingProgramDoesNotStart) {
  EXPECT_EQ(rtl::RunAndWait({"vorendo-no-such-program-xyz", "a"}), -1);
  EXPECT_FALSE(rtl::StartProcess({"vorendo-no-such-program-xyz"}));
  EXPECT_FALSE(rtl::LastErrorMessage().empty());
}

}  // namespace
