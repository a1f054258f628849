/*
 * Rebuilds the Shannon-Fano trees from the head of the stream, then expands literals and matches
 * until the requested size is reached. All reads share one bit reader, so the trees must be read
 * in stream order before any data. ReadTree ends by building the look-up table that DecodeValue
 * tries first, with the node links as the bit-by-bit fallback. Decoded bytes go both to a circular
 * window, the source of later matches, and to the output buffer.
 */
#include "decode/Implode.h"

#include <algorithm>
#include <cstring>

TImplodeResult TImplode::ReadTree(TTree& T, int Values) {
  T.Values = Values;
  // A full binary tree with Values leaves has Values - 1 inner nodes: 256 values give 511 nodes
  // with the root at 510.
  const int nodes = 2 * Values - 1;
  T.Root = nodes - 1;
  for (int i = 0; i < nodes; ++i) T.Child[i][0] = T.Child[i][1] = -1;

  struct TPair {
    uint8_t Len;
    uint8_t Value;
  } pairs[256];
  int n = 0;
  const int32_t bytes = bits_.Read(8);
  if (bytes < 0) return TImplodeResult::Truncated;
  for (int i = 0; i <= bytes; ++i) {
    const int32_t b = bits_.Read(8);
    if (b < 0) return TImplodeResult::Truncated;
    const int count = (b >> 4) + 1, len = (b & 15) + 1;
    if (n + count > Values) return TImplodeResult::BadTree;
    for (int k = 0; k < count; ++k, ++n) pairs[n] = {uint8_t(len), uint8_t(n)};
  }
  // Equal lengths must stay in ascending value order, because the order decides which code each
  // value gets.
  std::stable_sort(pairs, pairs + n, [](const TPair& a, const TPair& b) { return a.Len < b.Len; });

  uint16_t code = 0, step = 0;
  uint8_t lastLen = 0;
  int nextInner = T.Root - 1;  // inner nodes are handed out downward
  for (int i = n - 1; i >= 0; --i) {
    // The step added is that of the previous, longer or equal code. Lengths 1, 2, 2 walked from
    // the last give 0x0000, 0x4000 and 0x8000, so the codes are 00, 01 and 1.
    code = uint16_t(code + step);
    if (pairs[i].Len != lastLen) {
      lastLen = pairs[i].Len;
      step = uint16_t(1u << (16 - lastLen));
    }
    int node = T.Root;
    for (int bit = 15; bit > 16 - lastLen; --bit) {
      int16_t& link = T.Child[node][(code >> bit) & 1];
      if (link < 0) {
        if (nextInner < Values) return TImplodeResult::BadTree;
        link = int16_t(nextInner--);
      } else if (link < Values) {
        // A shorter code already ends here, so it would be a prefix of this one.
        return TImplodeResult::BadTree;
      }
      node = link;
    }
    int16_t& leaf = T.Child[node][(code >> (16 - lastLen)) & 1];
    if (leaf >= 0) return TImplodeResult::BadTree;
    leaf = int16_t(pairs[i].Value);
  }
  BuildLookup(T);
  return TImplodeResult::Ok;
}

void TImplode::BuildLookup(TTree& T) {
  for (uint32_t i = 0; i < (1u << kLookBits); ++i) {
    TLook look = {int16_t(T.Root), uint8_t(kLookBits), kInner};
    int node = T.Root;
    // Bit b of the index is the b-th code bit read, so a 1-bit code "1" fills all 128 odd entries.
    for (unsigned b = 0; b < kLookBits && node >= T.Values; ++b) {
      node = T.Child[node][(i >> b) & 1];
      if (node < 0) {
        look.Kind = kNowhere;
        break;
      }
      if (node < T.Values) look = {int16_t(node), uint8_t(b + 1), kLeaf};
    }
    if (look.Kind == kInner) look.Node = int16_t(node);
    T.Look[i] = look;
  }
}

int32_t TImplode::DecodeValue(const TTree& T) {
  int node = T.Root;
  uint32_t ahead = 0;
  // If Peek fails, node is still the root and the loop below reads the whole code bit by bit.
  if (bits_.Peek(kLookBits, ahead)) {
    const TLook& look = T.Look[ahead];
    if (look.Kind == kNowhere) return -2;
    bits_.Skip(look.Bits);
    if (look.Kind == kLeaf) return look.Node;
    node = look.Node;
  }
  while (node >= T.Values) {
    const int32_t b = bits_.Read(1);
    if (b < 0) return -1;
    node = T.Child[node][b];
    if (node < 0) return -2;
  }
  return node;
}

TImplodeResult TImplode::Decode(uint16_t Flags, uint64_t Size, TDecodeSource& Source,
                                TDecodeSink& Sink) {
  bits_.Start(Source);
  out_.Start(Sink);
  std::memset(window_, 0, sizeof window_);
  const bool big = (Flags & 2) != 0, literals = (Flags & 4) != 0;
  const size_t wmask = (big ? 8192 : 4096) - 1;
  const unsigned lowBits = big ? 7 : 6;
  const unsigned minMatch = literals ? 3 : 2;
  TImplodeResult r;
  // No output exists yet, so tree errors return directly instead of through fail.
  if (literals && (r = ReadTree(lit_, 256)) != TImplodeResult::Ok) return r;
  if ((r = ReadTree(len_, 64)) != TImplodeResult::Ok) return r;
  if ((r = ReadTree(dist_, 64)) != TImplodeResult::Ok) return r;

  // Output decoded before the error is still flushed; a refused write takes precedence over the
  // decoding error.
  auto fail = [this](int32_t V) {
    const TImplodeResult e = V == -1 ? TImplodeResult::Truncated : TImplodeResult::BadTree;
    return out_.Flush() ? e : TImplodeResult::WriteFailed;
  };
  uint64_t done = 0;
  size_t pos = 0;
  while (done < Size) {
    const int32_t flag = bits_.Read(1);
    if (flag < 0) return fail(-1);
    if (flag) {
      const int32_t c = literals ? DecodeValue(lit_) : bits_.Read(8);
      if (c < 0) return fail(c);
      window_[pos] = uint8_t(c);
      pos = (pos + 1) & wmask;
      ++done;
      if (!out_.Put(uint8_t(c))) return TImplodeResult::WriteFailed;
      continue;
    }
    const int32_t low = bits_.Read(lowBits);
    if (low < 0) return fail(-1);
    const int32_t high = DecodeValue(dist_);
    if (high < 0) return fail(high);
    int32_t len = DecodeValue(len_);
    if (len < 0) return fail(len);
    if (len == 63) {
      const int32_t more = bits_.Read(8);
      if (more < 0) return fail(-1);
      len += more;
    }
    len += int32_t(minMatch);
    const size_t dist = (size_t(low) + (size_t(high) << lowBits)) & wmask;
    size_t from = (pos - dist - 1) & wmask;
    // A last match running past Size is cut short.
    const uint64_t n = std::min<uint64_t>(uint64_t(len), Size - done);
    uint8_t* dst = out_.Room(size_t(n));
    if (!dst) return TImplodeResult::WriteFailed;
    // Copying bytewise lets a match overlap its own output: dist 0 repeats the previous byte n
    // times.
    for (uint64_t k = 0; k < n; ++k) {
      const uint8_t b = window_[from];
      window_[pos] = b;
      dst[k] = b;
      from = (from + 1) & wmask;
      pos = (pos + 1) & wmask;
    }
    out_.Commit(size_t(n));
    done += n;
  }
  return out_.Flush() ? TImplodeResult::Ok : TImplodeResult::WriteFailed;
}
