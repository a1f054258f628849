// Extracts arbitrary bytes as a gzip file (or one of the compressors that
// share its first byte). The run catches every exception itself; it must
// never read or write out of bounds, write outside the output folder, or
// produce output without bound.
#include <cstdint>
#include <vector>

#include "extract/UnGZIP.h"
#include "fuzz/ExtractFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzScratch scratch("FZG");
  scratch.Begin();
  std::vector<uint8_t> bytes(data, data + size);
  // Detection wants the family's first byte; the second picks the variant.
  if (!bytes.empty()) bytes[0] = 0x1F;
  if (bytes.size() >= 2 && bytes[1] != 0x9D && bytes[1] != 0x1E && bytes[1] != 0xA0 &&
      bytes[1] != 0x9E)
    bytes[1] = 0x8B;
  scratch.Write("a.txt.gz", bytes.data(), bytes.size());
  {
    TFuzzRunGuard guard(256);  // 32 KiB pieces: about 8 MiB of output at most
    TUnGZIP gz;
    gz.SetArchiveFile(scratch.Path("a.txt.gz"));
    gz.SetExtractDir(scratch.Out());
    gz.SetUseStoredDirs(true);
    gz.Extract();
  }
  CheckNothingEscaped(scratch, "a.txt.gz");
  scratch.End();
  return 0;
}
