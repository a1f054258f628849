/*
 * Expands the run-length coding as bytes stream through, collecting the result in an output buffer
 * that Finish flushes at the end. Between calls it keeps a flag for a 0x90 still waiting for its
 * count and the byte a repeat copies, so the input may be cut anywhere, even between 0x90 and its
 * count.
 */
#include "decode/Rle90.h"

#include <cstring>

namespace {
constexpr uint8_t kDle = 0x90;
}

bool TRle90Sink::Write(const uint8_t* Data, size_t Size) {
  const uint8_t* p = Data;
  const uint8_t* const end = Data + Size;
  while (p < end) {
    if (pending_) {
      pending_ = false;
      const uint8_t n = *p++;
      if (n == 0) {
        if (!out_.Put(kDle)) return false;
        continue;
      }
      // The first copy is already out, so 41 90 04 adds three more 41s and a count of 1 adds none.
      // last_ stays unchanged, so another repeat right after copies the same byte.
      uint8_t* dst = out_.Room(n - 1);
      if (!dst) return false;
      std::memset(dst, last_, n - 1);
      out_.Commit(n - 1);
      continue;
    }
    // Plain bytes up to the next 0x90 go on as a block.
    const uint8_t* dle = static_cast<const uint8_t*>(std::memchr(p, kDle, size_t(end - p)));
    const uint8_t* stop = dle ? dle : end;
    while (p < stop) {
      size_t n = size_t(stop - p);
      if (n > TOutBuffer::kSize) n = TOutBuffer::kSize;
      uint8_t* dst = out_.Room(n);
      if (!dst) return false;
      std::memcpy(dst, p, n);
      out_.Commit(n);
      p += n;
      last_ = p[-1];
    }
    if (dle) {
      pending_ = true;
      ++p;
    }
  }
  return !out_.Failed();
}
