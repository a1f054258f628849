/*
 * Serves a memory span piece by piece: 10 bytes in pieces of 4 come as 4, 4, 2 and then 0, which
 * marks the end.
 */
#include "decode/Source.h"

#include <algorithm>

size_t TDecodeSpanSource::Pull(const uint8_t*& Data) {
  size_t n = piece_ && piece_ < left_ ? piece_ : left_;
  Data = p_;
  p_ += n;
  left_ -= n;
  return n;
}
