// vorcli info PATH: the File Info page's lines, one per output line. A path
// that is not found prints a message and exits with 1.
#include <cstdio>

#include "app/FileInfo.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "rtl/Console.h"

int CmdInfo(const CliArgs& Args) {
  CliOptions opts;
  opts.Parse(Args);
  opts.RequirePositional(1, 1, "info PATH");
  rtl::SetBinaryStdio();  // the lines are the same on every platform
  const std::string& path = opts.Positional()[0];
  std::vector<std::string> lines = FileInfoLines(path);
  if (lines.empty()) {
    std::fprintf(stderr, "%s: no such file or folder\n", path.c_str());
    return 1;
  }
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}
