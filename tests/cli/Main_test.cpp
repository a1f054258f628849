// vorcli's own surface: help, version, dispatch and usage errors.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/common/TestUtil.h"

namespace {

// Each listed command is searched for with two spaces before it and one after, so "type" counts
// only as an indented entry and not as part of a longer word.
TEST(CliMain, HelpAndVersionSucceed) {
  std::string out, err;
  EXPECT_EQ(vortest::RunCli({"--help"}, &out, &err), 0);
  EXPECT_NE(out.find("usage: vorcli COMMAND"), std::string::npos) << out;
  for (const char* cmd : {"kvx", "type", "list", "extract"})
    EXPECT_NE(out.find(std::string("  ") + cmd + " "), std::string::npos) << cmd;

  EXPECT_EQ(vortest::RunCli({"--version"}, &out, &err), 0);
  // rfind with position 0 can match only at the very start, so this is a prefix test: text before
  // the name fails it.
  EXPECT_EQ(out.rfind("vorcli ", 0), 0u) << out;
}

// Exit code 2 is kept for a bad command line. The message and the hint belong on standard error,
// and standard output stays empty so that a pipe receives nothing.
TEST(CliMain, UsageErrorsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--frobnicate"}, "unknown command '--frobnicate'"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(vortest::RunCli(c.args, &out, &err), 2) << c.message;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("Try 'vorcli --help'."), std::string::npos) << err;
    EXPECT_TRUE(out.empty()) << out;
  }
}

// Every command has its help, with -h or --help wherever they stand, and
// the help names every option the command takes.
TEST(CliMain, EveryCommandHasHelp) {
  struct Case {
    const char* command;
    std::vector<std::string> options;
  } cases[] = {
      {"kvx", {"--password P", "--wait SECONDS", "--compress"}},
      {"type", {"--zip-comment-buf N"}},
      {"list", {"--filespec W", "--blank-dirs", "--table", "--tsv", "--json", "--page"}},
      {"extract",
       {"--filespec W", "--flat", "--stored-dirs", "--overwrite", "--skip-existing",
        "--keep-broken", "--current-date", "--password P"}},
      {"info", {}},
      {"show", {"--rtf", "--source", "--db FILE"}},
      {"set", {"--db FILE"}},
      {"search", {"--db FILE"}},
      {"delete", {"--db FILE"}},
      {"clean", {"--root DIR", "--backup DIR", "--yes", "--dry-run", "--db FILE"}},
  };
  for (const Case& c : cases) {
    // The test never creates some-file: exit code 0 in the third form shows that -h wins over the
    // path before it.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {c.command, "--help"}, {c.command, "-h"}, {c.command, "some-file", "-h"}}) {
      SCOPED_TRACE(testing::PrintToString(args));
      std::string out, err;
      EXPECT_EQ(vortest::RunCli(args, &out, &err), 0) << err;
      EXPECT_EQ(out.rfind(std::string("usage: vorcli ") + c.command, 0), 0u) << out;
      EXPECT_EQ(err, "");
      EXPECT_EQ(out.find("..."), std::string::npos) << out;
      // The two spaces tie the option to an indented column; a mention in running text after a
      // single space does not count.
      for (const std::string& o : c.options) EXPECT_NE(out.find("  " + o), std::string::npos) << o;
      for (const char* common : {"-q, --quiet", "--verbose", "-h, --help"})
        EXPECT_NE(out.find(common), std::string::npos) << common;
    }
  }
}

// Every command that --help names answers -h with its usage.
TEST(CliMain, HelpOfEveryListedCommand) {
  std::string out, err;
  ASSERT_EQ(vortest::RunCli({"--help"}, &out, &err), 0);
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());  // text mode on Windows
  size_t p = out.find("commands:\n");
  ASSERT_NE(p, std::string::npos) << out;
  int seen = 0;
  // p stands at the start of a line, and the first line without the two-space indent ends the
  // list. After a last line without a line end, find gives npos, and npos + 1 is 0, so the
  // comparison goes on at the start of the text.
  for (p = out.find('\n', p) + 1; out.compare(p, 2, "  ") == 0; p = out.find('\n', p) + 1) {
    // The name runs from p + 2 to the next space: for "  kvx " that space is at p + 5, which
    // leaves a length of 3.
    const std::string name = out.substr(p + 2, out.find(' ', p + 2) - p - 2);
    std::string help;
    EXPECT_EQ(vortest::RunCli({name, "-h"}, &help, &err), 0) << name << err;
    EXPECT_EQ(help.rfind("usage: vorcli " + name, 0), 0u) << help;
    ++seen;
  }
  // Guards against a loop that passes because it found nothing to check; 10 is the number of
  // commands in the table of EveryCommandHasHelp.
  EXPECT_GE(seen, 10);
}

// "--" ends the options: "-h" after it is a file name; single-dash words
// before it are unknown options, with the way to name such a file.
TEST(CliMain, DoubleDashEndsOptions) {
  vortest::ScratchDir dir;
  std::string out, err;
  // Exit code 1 shows that -h was taken as a path and not found; read as an option it would have
  // printed the help with exit code 0.
  EXPECT_EQ(vortest::RunCli({"type", "--", "-h"}, &out, &err), 1);
  EXPECT_NE(err.find("vorcli: -h: no such file or folder"), std::string::npos) << err;
  EXPECT_EQ(vortest::RunCli({"list", "-x"}, &out, &err), 2);
  EXPECT_NE(err.find("unknown option -x (a file of that name: -- -x)"), std::string::npos) << err;
  EXPECT_NE(err.find("Try 'vorcli list --help'."), std::string::npos) << err;
}

}  // namespace
