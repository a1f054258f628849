// Extracts arbitrary bytes as a cabinet. The bytes are written as a.cab and
// again as b.cab, so that a header naming a next cabinet finds one and the
// set walk (joins, set ids, loops) runs too. The run must never let an
// exception out, read or write out of bounds, or run without end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "extract/UnCAB.h"
#include "fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzScratch scratch("FZC");
  scratch.Begin();
  std::vector<uint8_t> bytes(data, data + size);
  // Detection wants the signature; the fuzzer need not find it.
  if (bytes.size() >= 4) std::memcpy(bytes.data(), "MSCF", 4);
  scratch.Write("a.cab", bytes.data(), bytes.size());
  scratch.Write("b.cab", bytes.data(), bytes.size());

  TUnCAB cab;
  cab.SetArchiveFile(scratch.Path("a.cab"));
  cab.SetExtractDir(scratch.Out());
  cab.SetUseStoredDirs(true);
  // Odd sizes write every small file through the worker threads.
  if (size & 1) cab.SetWriteBehind(2, 0);
  cab.OnNextCabinet = [](TObject*, const std::string&, const std::string&, bool& cancel) {
    cancel = true;
  };
  cab.Extract();
  scratch.End();
  return 0;
}
