// vorcli info: the File Info page on standard output, exit codes and usage.
#include <gtest/gtest.h>

#include "rtl/Paths.h"
#include "tests/app/PicData.h"
#include "tests/common/TestUtil.h"

namespace {

TEST(CliInfo, PrintsThePage) {
  std::string gif = PicData("gif_640x480_256.gif");
  std::string out, err;
  ASSERT_EQ(vortest::RunCli({"info", gif}, &out, &err), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(out.rfind("File:              " + gif +
                          "\nSize:              1021\n"
                          "Attributes:        ",
                      0),
            0u)
      << out;
  // The picture line, then the empty line that ends a page without version lines.
  const std::string tail = "\nGIF File:          640x480 256 colors\n\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
}

TEST(CliInfo, MissingPathAndUsage) {
  vortest::ScratchDir dir;
  const std::string eol = rtl::kWindows ? "\r\n" : "\n";  // standard error is text
  struct Case {
    std::vector<std::string> args;
    int rc;
    std::string err;
  } cases[] = {
      {{"info", dir / "missing.txt"},
       1,
       "vorcli: " + dir / "missing.txt" + ": no such file or folder" + eol},
      {{"info"}, 2, ""},
      {{"info", "a", "b"}, 2, ""},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(vortest::RunCli(c.args, &out, &err), c.rc) << err;
    EXPECT_EQ(out, "");
    if (!c.err.empty()) {
      EXPECT_EQ(err, c.err);
    }
  }
}

}  // namespace
