/*
 * Loads the stored tree into child_, then walks it bit by bit, going back to node 0 after each
 * byte put out. The current node outlives the loop over a packed byte, so a code may run across
 * byte borders.
 */
#include "decode/Squeeze.h"

namespace {
constexpr int kEndOfData = -257;
}

TSqueezeResult TSqueeze::Decode(TDecodeSource& Source, TDecodeSink& Sink) {
  in_.Start(Source);
  out_.Start(Sink);
  auto word = [this](int& V) {
    int lo = in_.Next(), hi = in_.Next();
    if (hi < 0) return false;
    // The low byte comes first and the cast restores the sign: FF FE gives 0xFEFF, which is -257.
    V = int16_t(uint16_t(lo | hi << 8));
    return true;
  };
  int count = 0;
  if (!word(count)) return TSqueezeResult::Truncated;
  if (count < 0 || count > kMaxNodes) return TSqueezeResult::BadTree;
  child_[0][0] = child_[0][1] = int16_t(kEndOfData);
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 2; ++k) {
      int v = 0;
      if (!word(v)) return TSqueezeResult::Truncated;
      child_[i][k] = int16_t(v);
    }
  const int nodes = count > 0 ? count : 1;

  int node = 0;
  for (;;) {
    const int b = in_.Next();
    if (b < 0) break;
    for (int bit = 0; bit < 8; ++bit) {
      const int v = child_[node][(b >> bit) & 1];
      if (v >= 0) {
        // The limit is this stream's node count, not the array size, because child_ may still hold
        // nodes of an earlier stream.
        if (v >= nodes) return out_.Flush() ? TSqueezeResult::BadTree : TSqueezeResult::WriteFailed;
        node = v;
        continue;
      }
      if (v == kEndOfData) return out_.Flush() ? TSqueezeResult::Ok : TSqueezeResult::WriteFailed;
      // Byte values are stored as -1 to -256, so that they differ from node indexes: -66 gives 65.
      if (!out_.Put(uint8_t(-(v + 1)))) return TSqueezeResult::WriteFailed;
      node = 0;
    }
  }
  return out_.Flush() ? TSqueezeResult::Ok : TSqueezeResult::WriteFailed;
}
