// The preview's JPEG decoder over arbitrary bytes, at a scale taken from
// the first byte: an error must end in a failed decode (never abort the
// process or write outside the output), and a decoded size must be the
// one that was allocated.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/win32/JpegImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int eighths = 1 + data[0] % 8;
  std::vector<uint8_t> pixels;
  int allocW = -1, allocH = -1;
  auto alloc = [&](int W, int H, size_t Stride) -> uint8_t* {
    // Big pictures are refused: the fuzzer's memory is limited.
    if (W <= 0 || H <= 0 || Stride != size_t(W) * 4 || Stride * H > (64u << 20)) return nullptr;
    allocW = W, allocH = H;
    pixels.assign(Stride * H, 0);
    return pixels.data();
  };
  int w = 0, h = 0;
  if (DecodeJpeg(data + 1, size - 1, eighths, alloc, w, h) == TJpegResult::Ok &&
      (w != allocW || h != allocH))
    std::abort();
  return 0;
}
