// Archive type detection over arbitrary bytes: the file is written under a
// ".tar" name (so the TAR check runs too) and detected with the narrowest
// and the widest ZIP tail window. Detection must end, stay in bounds, raise
// nothing, leave the shared file closed and give a valid type.
#include <cstdint>
#include <cstdlib>

#include "archive/AwkMain.h"
#include "fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzScratch scratch("FZD");
  scratch.Begin();
  scratch.Write("a.tar", data, size);
  for (int32_t buf : {0, 32767}) {
    const TDetection d = DetectArcType(scratch.Path("a.tar"), buf);
    if (unsigned(d.Type) >= unsigned(kArcTypeCount)) std::abort();
    if (d.Type != atFileError && d.ArcFileSize != int64_t(size)) std::abort();
    if (SharedArchive().IsOpen() || TArchiveRun::Active()) std::abort();
  }
  scratch.End();
  // The map alone, in both modes, over the input as a head.
  for (int mode : {0, 1}) {
    int64_t start = 1;
    TArcType t = ArcTypeFromSignature(mode, data, size, int64_t(size), start);
    if (t == atFileError || t == atLZH || t == atLzhExe) std::abort();
  }
  return 0;
}
