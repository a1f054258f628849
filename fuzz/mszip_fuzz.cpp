// An MSZIP folder from arbitrary bytes: a run of blocks, each a 16-bit
// little-endian length and that many packed bytes, decoded in order with the
// history carried from block to block. Output is bounded by the sink; every
// failure must map to one of the inflate failures' message ids.
#include <cstdint>
#include <cstdlib>

#include "archive/CabRecords.h"
#include "decode/Mszip.h"
#include "extract/DecodeResults.h"

namespace {

struct TCountSink : TDecodeSink {
  size_t total = 0;
  bool Write(const uint8_t*, size_t Size) override {
    if (Size > 32768) std::abort();  // pieces never exceed the window
    total += Size;
    return total <= (size_t(64) << 20);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TCabFolderDecoder decoder;
  TCountSink sink;
  if (!decoder.Start(kCabCompMszip)) std::abort();
  while (size >= 2) {
    size_t n = size_t(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
    if (n > size) n = size;
    CabChecksum(data, n, 0);
    const TInflateResult r = decoder.Decode(data, n, sink);
    const uint16_t id = CabBlockMessage(r, decoder.LastBlock());
    if (r == TInflateResult::NoSpace || (r == TInflateResult::Ok) != (id == 0)) std::abort();
    if (id != 0 && id != 25109 && id != 25116 && id != 25141 && id != 25114) std::abort();
    if (id) break;
    data += n;
    size -= n;
  }
  return 0;
}
