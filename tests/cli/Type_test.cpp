// vorcli type: the exact output line, its exit codes and usage errors.
#include <gtest/gtest.h>

#include "rtl/Paths.h"
#include "tests/common/TestUtil.h"

namespace {

// The output is type, start and size, separated by tabs. The start counts from 1, so an archive at
// the first byte gives 1, and the size is that of the whole file: 4 + 40 = 44 for a.dat.
TEST(CliType, PrintsTypeStartAndSize) {
  vortest::ScratchDir dir;
  vortest::WriteText(dir / "a.dat", std::string("PK\x03\x04", 4) + std::string(40, '\0'));
  vortest::WriteText(dir / "notes.txt", "HAVE A NICE DAY\r\n");
  vortest::WriteText(dir / "tiny", "PK");
  struct Case {
    std::string path;
    // -1 leaves the option out, so the command runs with its default.
    int32_t buf;
    const char* out;
  } cases[] = {
      {dir / "a.dat", -1, "atZIP\t1\t44\n"},
      {dir / "notes.txt", -1, "atUnknown\t1\t17\n"},
      {dir / "tiny", -1, "atFileError\t1\t2\n"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Fixture throws when the fixtures folder is not set or missing, which fails the test before any
  // case has run.
  all.push_back({vortest::Fixture("sfx/sh_pe_strres_zip.exe"), -1, "atZipExe\t15361\t16228\n"});
  all.push_back({vortest::Fixture("sfx/lha213_sfx.exe"), -1, "atLhaExe\t1637\t8670\n"});
  all.push_back({vortest::Fixture("tar/sh_gnutar_volume_label.tar"), -1, "atTAR\t513\t10240\n"});
  all.push_back(
      {vortest::Fixture("sfx/sh_pe_zip_longcomment.exe"), 300, "atZipExe\t14848\t15787\n"});
  all.push_back({vortest::Fixture("rar/testfile.rar5.rar"), -1, "atUnsupported\t1\t82\n"});
  // Unknown, unsupported and even atFileError for the two-byte file are results like the others:
  // exit code 0 and nothing on standard error.
  for (const Case& c : all) {
    std::vector<std::string> args{"type", c.path};
    if (c.buf >= 0) args.push_back("--zip-comment-buf=" + std::to_string(c.buf));
    std::string out, err;
    EXPECT_EQ(vortest::RunCli(args, &out, &err), 0) << c.path << ": " << err;
    // Compared without dropping '\r', so the line must end in a bare '\n' on Windows too.
    EXPECT_EQ(out, c.out) << c.path;
    EXPECT_EQ(err, "") << c.path;
  }
}

// A file that cannot be read at all is no detection result: its reason,
// exit 1.
TEST(CliType, UnreadableFilesFail) {
  vortest::ScratchDir dir;
  struct Case {
    std::string path;
    const char* why;
  } cases[] = {
      {dir / "missing.zip", "no such file or folder"},
      // Without its trailing "\\", which would escape a closing quote.
      {rtl::ExcludeTrailingPathDelimiter(dir.path()), "is a folder"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(vortest::RunCli({"type", c.path}, &out, &err), 1) << c.path;
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find(std::string("vorcli: ") + c.path + ": " + c.why), std::string::npos) << err;
  }
}

// The file "a" is never created here: exit code 2, not the 1 of an unreadable file, shows that the
// arguments are judged before the path is opened.
TEST(CliType, UsageErrors) {
  const std::vector<std::string> cases[] = {
      {"type"},
      {"type", "a", "b"},
      {"type", "a", "--zip-comment-buf", "many"},
      {"type", "a", "--zip-comment-buf"},
      {"type", "a", "--frobnicate"},
  };
  for (const auto& args : cases) {
    std::string out, err;
    EXPECT_EQ(vortest::RunCli(args, &out, &err), 2) << testing::PrintToString(args);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("vorcli: "), std::string::npos) << err;
  }
}

}  // namespace
