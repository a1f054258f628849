// vorcli's own surface: help, version, dispatch and usage errors.
#include <gtest/gtest.h>

#include "tests/common/TestUtil.h"

namespace {

TEST(CliMain, HelpAndVersionSucceed) {
  std::string out, err;
  EXPECT_EQ(vortest::RunCli({"--help"}, &out, &err), 0);
  EXPECT_NE(out.find("usage: vorcli COMMAND"), std::string::npos) << out;
  for (const char* cmd : {"kvx", "type", "list", "extract"})
    EXPECT_NE(out.find(std::string("  ") + cmd + " "), std::string::npos) << cmd;

  EXPECT_EQ(vortest::RunCli({"--version"}, &out, &err), 0);
  EXPECT_EQ(out.rfind("vorcli ", 0), 0u) << out;
}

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

}  // namespace
