// An LZX folder from arbitrary bytes: the window size from the first byte
// (15 + byte % 7), then a run of blocks, each a 16-bit little-endian packed
// length, a 16-bit decoded length and the packed bytes, decoded in order as
// the frames of one stream. Every frame must come out whole or end in a
// failure with one of the cabinet run's message ids.
#include <cstdint>
#include <cstdlib>

#include "decode/Lzx.h"
#include "extract/DecodeResults.h"

namespace {

struct TFrameSink : TDecodeSink {
  size_t expected = 0, total = 0;
  bool Write(const uint8_t* Data, size_t Size) override {
    if (Size != expected || Size > TLzxDecoder::kFrameSize) std::abort();
    volatile uint8_t first = Data[0], last = Data[Size - 1];  // the piece is readable
    (void)first;
    (void)last;
    total += Size;
    return total <= (size_t(64) << 20);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TLzxDecoder decoder;
  if (size < 1) return 0;
  if (!decoder.Start(15 + data[0] % 7)) std::abort();
  ++data;
  --size;
  TFrameSink sink;
  while (size >= 4) {
    size_t n = size_t(data[0] | data[1] << 8);
    sink.expected = size_t(data[2] | data[3] << 8);
    data += 4;
    size -= 4;
    if (n > size) n = size;
    const TLzxResult r = decoder.DecodeFrame(data, n, sink.expected, sink);
    const uint16_t id = LzxMessage(r);
    if ((r == TLzxResult::Ok) != (id == 0)) std::abort();
    if (id != 0 && id != 25109 && id != 25116 && id != 25114) std::abort();
    if (id) break;
    data += n;
    size -= n;
  }
  return 0;
}
