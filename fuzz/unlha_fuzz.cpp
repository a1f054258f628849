// Extracts arbitrary bytes as an LZH archive (levels 0, 1 and 2), stored
// folders on and every output accepted. Archive errors leave Extract by
// design; the run must never read or write out of bounds, write outside
// the output folder, walk without end, or produce output without bound.
#include <cstdint>
#include <vector>

#include "extract/UnLHA.h"
#include "fuzz/ExtractFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzScratch scratch("FZL");
  scratch.Begin();
  std::vector<uint8_t> bytes(data, data + size);
  // Detection wants "-l" at offset 2.
  if (bytes.size() >= 4) bytes[2] = '-', bytes[3] = 'l';
  scratch.Write("a.lzh", bytes.data(), bytes.size());
  {
    TFuzzRunGuard guard(256);
    TUnLHA lha;
    lha.SetArchiveFile(scratch.Path("a.lzh"));
    lha.SetExtractDir(scratch.Out());
    lha.SetUseStoredDirs(true);
    try {
      lha.Extract();
    } catch (const Exception&) {
      // Archive and I/O errors pass to the caller.
    }
  }
  CheckNothingEscaped(scratch, "a.lzh");
  scratch.End();
  return 0;
}
