// Expands arbitrary bytes as a compressed database value and as one block,
// and checks that compressing the bytes and expanding the result gives
// them back. Buffers are exact-sized heap blocks so that any read or write
// outside them is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kvx/KVXErrors.h"
#include "kvx/Lzrw1kh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvx;
  // As a stored value of `size` bytes.
  TMemoryStream source, dest;
  if (size > 0) source.WriteBuffer(data, int64_t(size));
  source.SetPosition(0);
  try {
    ExpandStream(source, dest, int64_t(size));
  } catch (const EKVXError&) {
  } catch (const EStreamError&) {
  }

  // As one block.
  size_t b = size < size_t(kLzMaxBlock) ? size : size_t(kLzMaxBlock);
  std::unique_ptr<uint8_t[]> block(new uint8_t[b ? b : 1]);
  if (b) std::memcpy(block.get(), data, b);
  std::unique_ptr<uint8_t[]> out(new uint8_t[kLzChunk]);
  ExpandBlock(block.get(), int(b), out.get());

  // Round trip of one chunk.
  size_t n = size < size_t(kLzChunk) ? size : size_t(kLzChunk);
  std::unique_ptr<uint8_t[]> chunk(new uint8_t[n ? n : 1]);
  if (n) std::memcpy(chunk.get(), data, n);
  std::unique_ptr<uint8_t[]> packed(new uint8_t[n + kLzBlockSlack]);
  std::unique_ptr<int16_t[]> hash(new int16_t[kLzHashSlots]);
  int len = CompressBlock(chunk.get(), int(n), packed.get(), hash.get());
  if (len < 1 || size_t(len) > n + 1) std::abort();
  int got = ExpandBlock(packed.get(), len, out.get());
  if (got != int(n) || (n && std::memcmp(out.get(), data, n) != 0)) std::abort();
  return 0;
}
