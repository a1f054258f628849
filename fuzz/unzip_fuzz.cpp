// Extracts arbitrary bytes as a ZIP archive, with passwords from the list
// and from the host, stored folders on, and every output accepted. The run
// must never let an archive error out, read or write out of bounds, write
// outside the output folder, or run without end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "extract/UnZIP.h"
#include "fuzz/ExtractFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzScratch scratch("FZZ");
  scratch.Begin();
  std::vector<uint8_t> bytes(data, data + size);
  // Detection wants the signature; the fuzzer need not find it.
  if (bytes.size() >= 2) std::memcpy(bytes.data(), "PK", 2);
  scratch.Write("a.zip", bytes.data(), bytes.size());
  {
    TFuzzRunGuard guard(256);  // 32 KiB pieces: about 8 MiB of output at most
    TUnZIP zip;
    TStringList list;
    list.Add("fixture");
    zip.SetPasswords(list);
    int asked = 0;
    zip.OnGetPassword = [&asked](TObject*, const std::string&, std::string& pw, bool& again) {
      pw = "12345678";
      again = ++asked < 3;
    };
    zip.SetArchiveFile(scratch.Path("a.zip"));
    zip.SetExtractDir(scratch.Out());
    zip.SetUseStoredDirs(true);
    try {
      zip.Extract();
    } catch (const EStreamError&) {
      // I/O errors of the runtime pass to the caller by design.
    }
  }
  CheckNothingEscaped(scratch, "a.zip");
  scratch.End();
  return 0;
}
