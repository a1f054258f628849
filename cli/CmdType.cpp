// vorcli type FILE [--zip-comment-buf N]: the archive type detection of an
// archive component, printed as "ArcType<TAB>ArcStart<TAB>ArcFileSize".
// Every detection outcome of a file that can be read (atFileError and
// atUnknown included) is a result and exits with 0; a file that is missing,
// a folder or cannot be opened, or an archive error (closing the file
// failed), prints its reason and exits with 1.
#include <cstdio>
#include <cstdlib>

#include "archive/AwkMain.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "rtl/Console.h"

namespace {

int32_t ParseBufSize(const std::string& Text) {
  char* end = nullptr;
  long v = std::strtol(Text.c_str(), &end, 10);
  if (Text.empty() || *end != '\0')
    throw EUsage("--zip-comment-buf needs a number, not '" + Text + "'");
  // The setter clamps to 0..32767; keep the number in range before that.
  return v < 0 ? 0 : v > 32767 ? 32767 : int32_t(v);
}

}  // namespace

int CmdType(const CliArgs& Args) {
  CliOptions opts("type FILE [OPTIONS]",
                  "Prints the archive type of FILE, where the archive starts and the file's size,\n"
                  "tab-separated.");
  opts.Option("zip-comment-buf", "N", "bytes searched for a ZIP comment (0..32767)");
  opts.Parse(Args);
  opts.RequirePositional(1, 1);

  const int32_t buf = opts.Has("zip-comment-buf") ? ParseBufSize(opts.Value("zip-comment-buf")) : 0;
  rtl::SetBinaryStdio();  // the lines are the same on every platform
  const std::string& file = opts.Positional()[0];
  if (std::string why = InputProblem(file, true); !why.empty()) {
    Fail(file + ": " + why);
    return 1;
  }
  TDetection found;
  try {
    found = DetectArcType(file, buf);
  } catch (const E_RAISE& e) {
    Fail(file + ": " + e.what());
    return 1;
  }
  std::printf("%s\t%lld\t%lld\n", ArcTypeName(found.Type), (long long)found.ArcStart,
              (long long)found.ArcFileSize);
  return 0;
}
