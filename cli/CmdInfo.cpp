// vorcli info PATH: the File Info page's lines, one per output line. A path
// that is not found prints a message and exits with 1.
#include <cstdio>

#include "app/FileInfo.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/Start.h"
#include "rtl/Console.h"

int CmdInfo(const CliArgs& Args) {
  CliOptions opts("info PATH", "Prints the File Info page of a file or folder, one line each.");
  opts.Parse(Args);
  opts.RequirePositional(1, 1);
  rtl::SetBinaryStdio();  // the lines are the same on every platform
  const std::string path = CliTargetPath(opts.Positional()[0]);
  std::vector<std::string> lines = FileInfoLines(path);
  if (lines.empty()) {
    Fail(path + ": no such file or folder");
    return 1;
  }
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}
