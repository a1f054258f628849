// Extracts arbitrary bytes as a TAR archive. The first header's checksum is
// made valid so that detection accepts the file; everything after it is the
// fuzzer's. Only the system's exceptions (an output that cannot be created)
// may leave the run; nothing may be read or written out of bounds, by the
// run's thread or by the threads that write its small files.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "extract/UnTar.h"
#include "fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzScratch scratch("FZT");
  scratch.Begin();
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() >= 512) {
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 32u : bytes[i];
    char field[8];
    std::snprintf(field, sizeof field, "%06o", sum & 0777777u);
    for (size_t i = 0; i < 8; ++i) bytes[148 + i] = i < 6 ? uint8_t(field[i]) : i == 6 ? 0 : ' ';
  }
  scratch.Write("a.tar", bytes.data(), bytes.size());

  TUnTAR tar;
  tar.SetArchiveFile(scratch.Path("a.tar"));
  tar.SetExtractDir(scratch.Out());
  tar.SetUseStoredDirs(true);
  // Odd sizes write every small file through the worker threads.
  if (size & 1) tar.SetWriteBehind(2, 0);
  try {
    tar.Extract();
  } catch (const E_RAISE&) {
  }
  scratch.End();
  return 0;
}
