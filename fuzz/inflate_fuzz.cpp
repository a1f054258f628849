// Raw inflate with bounded output. The first byte chooses the sizes of the
// input pieces; the rest is the deflate stream. The stream is decoded twice,
// into a buffer and through the window, and both must agree; bytes after
// the stream are then decoded as a following stream with carried history.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decode/Inflate.h"

namespace {

constexpr size_t kCap = 1 << 20;

struct TCapSink : TDecodeSink {
  std::vector<uint8_t> data;
  bool Write(const uint8_t* Data, size_t Size) override {
    if (data.size() + Size > kCap) return false;
    data.insert(data.end(), Data, Data + Size);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const size_t kPieces[] = {0, 1, 2, 3, 7, 64, 1000, 32768};
  const size_t piece = kPieces[data[0] & 7];
  const size_t piece2 = kPieces[(data[0] >> 3) & 7];
  ++data;
  --size;

  static TInflate inf;
  static std::vector<uint8_t> out(kCap);
  TDecodeSpanSource a(data, size, piece);
  size_t n = 0;
  const TInflateResult r1 = inf.DecodeInto(a, out.data(), kCap, n);
  const uint64_t used = inf.InputUsed();
  if (n > kCap || used > size) std::abort();

  TDecodeSpanSource b(data, size, piece2);
  TCapSink sink;
  inf.Reset();
  const TInflateResult r2 = inf.Decode(b, sink);
  const bool capped = r1 == TInflateResult::NoSpace || r2 == TInflateResult::WriteFailed;
  if (!capped && (r1 != r2 || n != sink.data.size())) std::abort();
  if (r1 == TInflateResult::Ok && r2 == TInflateResult::Ok && used != inf.InputUsed()) std::abort();
  const size_t common = n < sink.data.size() ? n : sink.data.size();
  if (common && std::memcmp(out.data(), sink.data.data(), common) != 0) std::abort();

  // What follows a complete stream is decoded as the next block of an MSZIP
  // folder, reaching back into the first one's history.
  if (r2 == TInflateResult::Ok && inf.InputUsed() < size) {
    const size_t at = size_t(inf.InputUsed());
    TDecodeSpanSource c(data + at, size - at, piece);
    TCapSink more;
    inf.Decode(c, more);
  }
  return 0;
}
