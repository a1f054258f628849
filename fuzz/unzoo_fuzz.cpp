// Extracts arbitrary bytes as a ZOO archive, every output accepted. Archive
// errors leave Extract by design; the run must never read or write out of
// bounds, write outside the output folder (short names may hold "..\" or a
// drive), follow the entry chain without end, or produce output without
// bound.
#include <cstdint>
#include <vector>

#include "extract/UnZoo.h"
#include "fuzz/ExtractFuzz.h"
#include "rtl/Coding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzScratch scratch("FZO");
  scratch.Begin();
  std::vector<uint8_t> bytes(data, data + size);
  // Detection wants "ZO" and the tag at 20.
  if (bytes.size() >= 24) {
    bytes[0] = 'Z', bytes[1] = 'O';
    rtl::PutU32(&bytes[20], 0xFDC4A7DCu);
  }
  scratch.Write("a.zoo", bytes.data(), bytes.size());
  {
    TFuzzRunGuard guard(256);
    TUnZOO zoo;
    zoo.SetArchiveFile(scratch.Path("a.zoo"));
    zoo.SetExtractDir(scratch.Out());
    zoo.SetUseStoredDirs(true);
    try {
      zoo.Extract();
    } catch (const Exception&) {
      // Archive errors pass to the caller.
    }
  }
  CheckNothingEscaped(scratch, "a.zoo");
  scratch.End();
  return 0;
}
