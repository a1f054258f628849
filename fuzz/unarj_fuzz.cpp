// Extracts arbitrary bytes as an ARJ archive, stored folders on and every
// output accepted. Header CRCs are made to match, so that the fuzzer gets
// past them into the entries and the decoders. The run catches every
// exception itself; it must never read or write out of bounds, write
// outside the output folder, or produce output without bound.
#include <cstdint>
#include <vector>

#include "decode/Crc.h"
#include "extract/UnARJ.h"
#include "fuzz/ExtractFuzz.h"
#include "rtl/Coding.h"

namespace {

// Walks the headers from offset 0 as the format chains them and stores the
// right CRC-32 after each basic header.
void FixHeaderCrcs(std::vector<uint8_t>& B) {
  size_t p = 0;
  for (bool main = true; p + 4 <= B.size() && B[p] == 0x60 && B[p + 1] == 0xEA; main = false) {
    const size_t n = rtl::GetU16(&B[p + 2]);
    if (n < 30 || n > 2600 || p + 4 + n + 6 > B.size()) return;
    rtl::PutU32(&B[p + 4 + n], Crc32Final(Crc32Update(kCrc32Init, &B[p + 4], n)));
    size_t q = p + 4 + n + 4;
    while (q + 2 <= B.size() && rtl::GetU16(&B[q]) != 0) q += 2 + rtl::GetU16(&B[q]) + 4;
    q += 2;
    p = main ? q : q + rtl::GetU32(&B[p + 16]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzScratch scratch("FZA");
  scratch.Begin();
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() >= 2) bytes[0] = 0x60, bytes[1] = 0xEA;
  FixHeaderCrcs(bytes);
  scratch.Write("a.arj", bytes.data(), bytes.size());
  {
    TFuzzRunGuard guard(256);
    TUnARJ arj;
    arj.SetArchiveFile(scratch.Path("a.arj"));
    arj.SetExtractDir(scratch.Out());
    arj.SetUseStoredDirs(true);
    arj.Extract();
  }
  CheckNothingEscaped(scratch, "a.arj");
  scratch.End();
  return 0;
}
