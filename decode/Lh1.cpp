#include "decode/Lh1.h"

#include <cstring>

namespace {

constexpr size_t kWindow = 4096;
constexpr size_t kSpaces = 4036;  // window positions preset to ' '

// Position codes by their first 8 bits: the upper 6 bits of the position
// and the code's total length.
struct TPositionCodes {
  uint8_t high[256];
  uint8_t bits[256];
  constexpr TPositionCodes() : high(), bits() {
    // {values of i per group, groups, code length}
    const unsigned rows[6][3] = {{32, 1, 3}, {16, 3, 4}, {8, 8, 5},
                                 {4, 12, 6}, {2, 24, 7}, {1, 16, 8}};
    unsigned i = 0, h = 0;
    for (const auto& r : rows)
      for (unsigned g = 0; g < r[1]; ++g, ++h)
        for (unsigned k = 0; k < r[0]; ++k, ++i) {
          high[i] = uint8_t(h);
          bits[i] = uint8_t(r[2]);
        }
  }
};
constexpr TPositionCodes kPositions;

}  // namespace

TLh1Decoder::TLh1Decoder() { StartTree(); }

void TLh1Decoder::StartTree() {
  for (unsigned i = 0; i < kSymbols; ++i) {
    freq_[i] = 1;
    child_[i] = uint16_t(i + kNodes);
    parent_[i + kNodes] = uint16_t(i);
  }
  for (unsigned i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
    freq_[j] = uint16_t(freq_[i] + freq_[i + 1]);
    child_[j] = uint16_t(i);
    parent_[i] = parent_[i + 1] = uint16_t(j);
  }
  freq_[kNodes] = 0xFFFF;
  parent_[kRoot] = 0;
}

void TLh1Decoder::Rebuild() {
  // The leaves, in tree order, with halved frequencies.
  unsigned j = 0;
  for (unsigned i = 0; i < kNodes; ++i)
    if (child_[i] >= kNodes) {
      freq_[j] = uint16_t((freq_[i] + 1) / 2);
      child_[j] = child_[i];
      ++j;
    }
  // Inner nodes pairwise, each inserted where the order stays sorted.
  for (unsigned i = 0, k = kSymbols; k < kNodes; i += 2, ++k) {
    const uint16_t f = uint16_t(freq_[i] + freq_[i + 1]);
    unsigned at = k;
    while (at > 0 && f < freq_[at - 1]) --at;
    std::memmove(&freq_[at + 1], &freq_[at], (k - at) * sizeof freq_[0]);
    std::memmove(&child_[at + 1], &child_[at], (k - at) * sizeof child_[0]);
    freq_[at] = f;
    child_[at] = uint16_t(i);
  }
  for (unsigned i = 0; i < kNodes; ++i) {
    const unsigned c = child_[i];
    if (c >= kNodes)
      parent_[c] = uint16_t(i);
    else
      parent_[c] = parent_[c + 1] = uint16_t(i);
  }
}

void TLh1Decoder::Update(unsigned Symbol) {
  if (freq_[kRoot] == kMaxFreq) Rebuild();
  unsigned c = parent_[Symbol + kNodes];
  do {
    const uint16_t k = ++freq_[c];
    unsigned l = c + 1;
    if (k > freq_[l]) {
      // The sentinel after the root stops the search.
      while (k > freq_[++l]) {
      }
      --l;
      freq_[c] = freq_[l];
      freq_[l] = k;
      const unsigned i = child_[c];
      parent_[i] = uint16_t(l);
      if (i < kNodes) parent_[i + 1] = uint16_t(l);
      const unsigned m = child_[l];
      child_[l] = uint16_t(i);
      parent_[m] = uint16_t(c);
      if (m < kNodes) parent_[m + 1] = uint16_t(c);
      child_[c] = uint16_t(m);
      c = l;
    }
  } while ((c = parent_[c]) != 0);
}

TLzResult TLh1Decoder::Decode(TDecodeSource& Source, TDecodeSink& Sink, uint64_t Size) {
  StartTree();
  in_.Reset(Source);
  win_.Reset(Sink, kWindow, ' ');
  // Window positions 4036..4095 lie before the first byte and are not spaces.
  std::memset(win_.Base(), 0, kWindow - kSpaces);
  uint8_t* const base = win_.Base();
  size_t at = win_.pos_;
  uint64_t left = Size;
  // The reader in a local, so that its state can live in registers.
  TMsbBits in = in_;
  while (left != 0) {
    unsigned c = child_[kRoot];
    while (c < kNodes) {
      if (in.Count() == 0) in.Fill();
      c = child_[c + in.Take(1)];
    }
    c -= kNodes;
    Update(c);
    if (in.Count() < 16) in.Fill();
    if (c < 256) {
      // A symbol made of padding bits means the packed data were cut.
      if (in.Overrun()) break;
      base[at++] = uint8_t(c);
      --left;
    } else {
      unsigned i = in.Take(8);
      const unsigned high = kPositions.high[i], extra = kPositions.bits[i] - 2u;
      i = (i << extra) | in.Take(extra);
      const size_t dist = ((size_t(high) << 6) | (i & 0x3F)) + 1;
      if (in.Overrun()) break;
      win_.Match(at, dist, c - 253, left);
    }
    if (!win_.Room(at)) break;
  }
  in_ = in;
  return win_.Finish(at, in);
}
