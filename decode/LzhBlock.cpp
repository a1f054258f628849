#include "decode/LzhBlock.h"

#include <cstring>

namespace {

constexpr unsigned kLiterals = 510;  // 256 literals, match lengths 3..256
constexpr unsigned kLengthCodes = 19;
constexpr unsigned kMaxBits = 16;
constexpr unsigned kLitPrimary = 12;
constexpr unsigned kSmallPrimary = 8;
constexpr unsigned kMaxPosCodes = 17;

// A table entry: the symbol (or the first entry of a second-level table),
// the code length in bits 16..20, kSub for a second-level reference.
constexpr uint32_t kSub = 0x80000000u;

// Tables of lookup width Primary; codes longer than Primary continue in a
// second-level table indexed by the next 16 - Primary bits. A complete set
// of N codes has at most N / 2 distinct long prefixes.
constexpr size_t TableSize(unsigned Primary, unsigned N) {
  return (size_t(1) << Primary) + (N / 2) * (size_t(1) << (kMaxBits - Primary));
}

inline uint32_t Lookup(const uint32_t* T, unsigned Primary, uint32_t Peek16) {
  uint32_t e = T[Peek16 >> (kMaxBits - Primary)];
  if (e & kSub) e = T[(e & 0xFFFF) + (Peek16 & ((1u << (kMaxBits - Primary)) - 1))];
  return e;
}

// The single-symbol form: every lookup gives V and consumes no bits.
void FillSingle(uint32_t* T, unsigned Primary, uint32_t V) {
  for (size_t i = 0; i < (size_t(1) << Primary); ++i) T[i] = V;
}

// Canonical codes from N lengths (0 = unused, at most 16): shorter codes
// first, symbols in increasing order within one length. False unless the
// codes fill the 16-bit code space exactly.
bool BuildTable(const uint8_t* Len, unsigned N, unsigned Primary, uint32_t* T, size_t Cap) {
  unsigned count[kMaxBits + 1] = {};
  for (unsigned i = 0; i < N; ++i) ++count[Len[i]];
  uint32_t next[kMaxBits + 2] = {};
  uint32_t code = 0;
  for (unsigned l = 1; l <= kMaxBits; ++l) {
    next[l] = code;
    code = (code + count[l]) << 1;
  }
  // code is now the space used, doubled once more: 2^17 when full.
  if (code != (uint32_t(1) << (kMaxBits + 1))) return false;
  const unsigned subBits = kMaxBits - Primary;
  size_t used = size_t(1) << Primary;
  for (size_t i = 0; i < used; ++i) T[i] = 0;
  for (unsigned s = 0; s < N; ++s) {
    const unsigned l = Len[s];
    if (l == 0) continue;
    const uint32_t c = next[l]++;
    const uint32_t entry = s | uint32_t(l) << 16;
    if (l <= Primary) {
      const uint32_t first = c << (Primary - l), n = uint32_t(1) << (Primary - l);
      for (uint32_t k = 0; k < n; ++k) T[first + k] = entry;
      continue;
    }
    uint32_t& head = T[c >> (l - Primary)];
    if (!(head & kSub)) {
      if (used + (size_t(1) << subBits) > Cap) return false;
      head = kSub | uint32_t(used);
      used += size_t(1) << subBits;
    }
    uint32_t* sub = T + (head & 0xFFFF);
    const uint32_t low = c & ((uint32_t(1) << (l - Primary)) - 1);
    const uint32_t first = low << (kMaxBits - l), n = uint32_t(1) << (kMaxBits - l);
    for (uint32_t k = 0; k < n; ++k) sub[first + k] = entry;
  }
  return true;
}

}  // namespace

struct TLzhBlockDecoder::TTables {
  uint8_t len[kLiterals];
  uint32_t lit[TableSize(kLitPrimary, kLiterals)];
  uint32_t lengths[TableSize(kSmallPrimary, kLengthCodes)];
  uint32_t pos[TableSize(kSmallPrimary, kMaxPosCodes)];
};

TLzhBlockDecoder::TLzhBlockDecoder() : t_(new TTables()) {}

TLzhBlockDecoder::~TLzhBlockDecoder() { delete t_; }

bool TLzhBlockDecoder::ReadSmallCode(unsigned CountBits, unsigned Symbols, int Special,
                                     uint32_t* Table) {
  in_.Fill();
  const unsigned n = in_.Take(CountBits);
  if (n == 0) {
    const uint32_t v = in_.Take(CountBits);
    if (v >= Symbols) return false;
    FillSingle(Table, kSmallPrimary, v);
    return true;
  }
  if (n > Symbols) return false;
  uint8_t* len = t_->len;
  unsigned i = 0;
  while (i < n) {
    in_.Fill();
    unsigned c = in_.Peek(3);
    if (c == 7) {
      const uint32_t window = in_.Peek16();
      for (uint32_t mask = 1u << 12; mask != 0 && (window & mask); mask >>= 1) ++c;
      if (c > kMaxBits) return false;
      in_.Skip(c - 3);
    } else {
      in_.Skip(3);
    }
    len[i++] = uint8_t(c);
    if (int(i) == Special) {
      // At most 3 zeros after index 2: always inside the 19 lengths.
      for (unsigned z = in_.Take(2); z > 0; --z) len[i++] = 0;
    }
  }
  while (i < Symbols) len[i++] = 0;
  return BuildTable(len, Symbols, kSmallPrimary, Table, TableSize(kSmallPrimary, Symbols));
}

bool TLzhBlockDecoder::ReadLiteralCode() {
  in_.Fill();
  const unsigned n = in_.Take(9);
  if (n == 0) {
    const uint32_t v = in_.Take(9);
    if (v >= kLiterals) return false;
    FillSingle(t_->lit, kLitPrimary, v);
    return true;
  }
  if (n > kLiterals) return false;
  uint8_t* len = t_->len;
  unsigned i = 0;
  while (i < n) {
    in_.Fill();
    const uint32_t e = Lookup(t_->lengths, kSmallPrimary, in_.Peek16());
    in_.Skip((e >> 16) & 31);
    const unsigned c = e & 0xFFFF;
    if (c >= 3) {
      len[i++] = uint8_t(c - 2);
      continue;
    }
    const unsigned run = c == 0 ? 1 : c == 1 ? 3 + in_.Take(4) : 20 + in_.Take(9);
    if (i + run > kLiterals) return false;
    std::memset(len + i, 0, run);
    i += run;
  }
  if (i < kLiterals) std::memset(len + i, 0, kLiterals - i);
  return BuildTable(len, kLiterals, kLitPrimary, t_->lit, TableSize(kLitPrimary, kLiterals));
}

bool TLzhBlockDecoder::ReadBlockCodes(const TLzhBlockParams& P) {
  return ReadSmallCode(5, kLengthCodes, 3, t_->lengths) && ReadLiteralCode() &&
         ReadSmallCode(P.PosCountBits, unsigned(P.DictBits) + 1, -1, t_->pos);
}

TLzResult TLzhBlockDecoder::Decode(const TLzhBlockParams& P, TDecodeSource& Source,
                                   TDecodeSink& Sink, uint64_t Size) {
  in_.Reset(Source);
  win_.Reset(Sink, size_t(1) << P.DictBits);
  produced_ = 0;
  TLzResult result = TLzResult::Ok;
  uint8_t* const base = win_.Base();
  const uint32_t* const lit = t_->lit;
  const uint32_t* const pos = t_->pos;
  size_t at = win_.pos_;
  uint64_t left = Size;
  uint32_t blockLeft = 0;
  // The reader in a local, so that its state can live in registers.
  TMsbBits in = in_;
  while (left != 0) {
    if (blockLeft == 0) {
      in.Fill();
      blockLeft = in.Take(16);
      if (in.Overrun() || blockLeft == 0) break;
      in_ = in;
      const bool read = ReadBlockCodes(P);
      in = in_;
      if (!read) {
        if (!in.Overrun()) result = TLzResult::BadData;
        break;
      }
    }
    --blockLeft;
    if (in.Count() < 48) in.Fill();
    const uint32_t e = Lookup(lit, kLitPrimary, in.Peek16());
    in.Skip((e >> 16) & 31);
    const uint32_t c = e & 0xFFFF;
    if (c < 256) {
      // A symbol made of padding bits means the packed data were cut.
      if (in.Overrun()) break;
      base[at++] = uint8_t(c);
      --left;
    } else {
      const size_t n = c - 253;
      const uint32_t d = Lookup(pos, kSmallPrimary, in.Peek16());
      in.Skip((d >> 16) & 31);
      const unsigned j = d & 0xFFFF;
      const size_t dist = j == 0 ? 1 : (size_t(1) << (j - 1)) + in.Take(j - 1) + 1;
      if (in.Overrun()) break;
      win_.Match(at, dist, n, left);
    }
    if (!win_.Room(at)) break;
  }
  in_ = in;
  result = win_.Finish(at, in, result);
  produced_ = win_.Written();
  return result;
}
