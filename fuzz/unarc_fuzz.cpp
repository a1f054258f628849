// Extracts arbitrary bytes as an ARC archive, every entry accepted and
// every output allowed to exist. The run must never let an exception out,
// read or write out of bounds, write outside the output folder, or run
// without end.
#include <cstdint>
#include <vector>

#include "extract/UnARC.h"
#include "fuzz/ExtractFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzScratch scratch("FZA");
  scratch.Begin();
  std::vector<uint8_t> bytes(data, data + size);
  // Detection wants an ARC signature (1A 08/09); the fuzzer need not find it.
  if (bytes.size() >= 2) {
    bytes[0] = 0x1A;
    if (bytes[1] != 8 && bytes[1] != 9) bytes[1] = 8;
  }
  scratch.Write("a.arc", bytes.data(), bytes.size());
  {
    TFuzzRunGuard guard(256);
    TUnARC arc;
    arc.SetArchiveFile(scratch.Path("a.arc"));
    arc.SetExtractDir(scratch.Out());
    arc.Extract();
  }
  CheckNothingEscaped(scratch, "a.arc");
  scratch.End();
  return 0;
}
