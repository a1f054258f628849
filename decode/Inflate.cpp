// Inflate (RFC 1951).
//
// Format notes. A deflate stream is a sequence of blocks, read least
// significant bit first. Each block starts with 1 bit "last block" and 2 bits
// type: 0 stored (LEN and NLEN, 16 bits each from the next byte boundary,
// then LEN raw bytes), 1 fixed Huffman codes, 2 dynamic codes (HLIT, HDIST,
// HCLEN, the code-length code, the run-length coded code lengths), 3 is
// reserved. A coded block is a sequence of literal/length codes: 0-255 a
// literal byte, 256 the end of the block, 257-285 a match length (with extra
// bits), each length followed by a distance code 0-29 (with extra bits)
// telling how far back in the output the match starts.
//
// Decoding tables. A table is indexed by the next TableBits bits of input;
// each 32-bit entry is
//   bits  0-4   bits to consume for this entry: the code's length plus the
//               extra bits of a length or distance (for a link: TableBits)
//   bits  8-11  the code's length, which the extra bits follow (for a
//               link: the index width of its subtable)
//   bits 12-14  kind: kEnd (end of block), kLink (subtable), kBad (a code
//               that must not occur); 0 for a literal, length or distance
//   bits 16-31  the literal (bits 16-23, with kLiteral in bit 31, so the
//               most frequent test is one of the sign), the length or
//               distance base, the code-length symbol, or the subtable's
//               offset
// so a length or distance is base + ((bits & mask(bits 0-4)) >> bits 8-11),
// taken with one shift. Codes longer than TableBits continue in a subtable
// indexed by the bits after the first TableBits (their entries count only
// those bits). Every code of a table has its subtables of one width (the
// longest code length less TableBits), which bounds the table's size by
// 2^TableBits + symbols * 2^(15 - TableBits).
//
// Speed. The fast loop runs while at least kInMargin input bytes and
// kOutMargin output bytes are left. It refills a 64-bit bit buffer a word at
// a time: afterwards at least 56 bits are counted, enough for 3 literals, or
// 2 literals and a length code; a second refill comes before the distance
// only when the bits left may not hold it and the look-ahead after it. All
// 64 bits are real input and at most 63 are counted, so at least one bit
// more than counted is there: the next table entry can be looked up with
// it, before the refill that must precede the entry's use. Matches are
// copied 8 bytes at a time (16 once past 40 bytes, when the distance
// allows), overrunning the match end by up to 39 bytes inside the margin.
// Near the end of an input piece the last bytes are joined to the first of
// the next piece in a small buffer (Stitch), so the fast loop goes on
// across piece boundaries. Near the end of the input and of the output
// area, a slow path decodes one symbol at a time with exact input and
// output checks.
#include "decode/Inflate.h"

#include <algorithm>
#include <cstring>

#include "decode/CpuFeatures.h"

namespace {

constexpr unsigned kLitBits = 11;
constexpr unsigned kDistBits = 8;
constexpr unsigned kPreBits = 7;
constexpr uint32_t kLitMask = (1u << kLitBits) - 1;
constexpr unsigned kMaxCodeLen = 15;
constexpr unsigned kNumLit = 288;
constexpr unsigned kNumDist = 32;
constexpr unsigned kNumPre = 19;
constexpr size_t kLitEnough = (size_t(1) << kLitBits) + kNumLit * (1u << (kMaxCodeLen - kLitBits));
constexpr size_t kDistEnough =
    (size_t(1) << kDistBits) + kNumDist * (1u << (kMaxCodeLen - kDistBits));
constexpr size_t kPreEnough = size_t(1) << kPreBits;

constexpr uint32_t kLiteral = 0x80000000;
constexpr uint32_t kEnd = 0x4000;
constexpr uint32_t kLink = 0x2000;
constexpr uint32_t kBad = 0x1000;

constexpr size_t kInMargin = 32;
constexpr size_t kOutMargin = 258 + 40 + 22;  // 2 literals, a match and its overrun, and spare
constexpr size_t kBufSize = 262144;           // window buffer of Decode

// Symbol meanings: kind, value, and the number of extra bits in bits 8-11
// (BuildTable turns them into entries).
struct TSymbols {
  uint32_t lit[kNumLit];
  uint32_t dist[kNumDist];
  uint32_t pre[kNumPre];
};

constexpr TSymbols MakeSymbols() {
  const uint16_t lbase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  const uint8_t lextra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  const uint16_t dbase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                              33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  TSymbols s{};
  for (uint32_t i = 0; i < 256; ++i) s.lit[i] = kLiteral | (i << 16);
  s.lit[256] = kEnd;
  for (uint32_t i = 0; i < 29; ++i) s.lit[257 + i] = (uint32_t(lbase[i]) << 16) | (lextra[i] << 8);
  // 286 and 287 take part in the code but mean nothing.
  s.lit[286] = s.lit[287] = kBad;
  for (uint32_t i = 0; i < 30; ++i)
    s.dist[i] = (uint32_t(dbase[i]) << 16) | ((i < 4 ? 0 : i / 2 - 1) << 8);
  // Likewise distance codes 30 and 31.
  s.dist[30] = s.dist[31] = kBad;
  for (uint32_t i = 0; i < kNumPre; ++i) s.pre[i] = i << 16;
  return s;
}

constexpr TSymbols kSymbols = MakeSymbols();

// The order in which the code-length code's lengths are stored.
constexpr uint8_t kPreOrder[kNumPre] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

// Builds the table for Num code lengths Lens (0: symbol unused) over the
// symbol meanings Sym. False when the lengths do not form a usable prefix
// code: over-subscribed, or not filling the code space unless the longest
// code is 1 bit long (a single code) or there are no codes at all; then the
// table holds no valid entries. AcceptIncomplete admits any incomplete
// code (the fixed distance code, whose last 2 of 32 codes are unused).
//
// Codes are assigned canonically: by length, then by symbol. Taken in that
// order, consecutive codes are consecutive numbers, kept here bit-reversed
// (the input is read least significant bit first), and the long codes that
// share their first TableBits bits come one after another.
bool BuildTable(uint32_t* Table, unsigned TableBits, const uint8_t* Lens, unsigned Num,
                const uint32_t* Sym, bool AcceptIncomplete = false) {
  unsigned count[kMaxCodeLen + 1] = {};
  for (unsigned i = 0; i < Num; ++i) ++count[Lens[i]];
  int left = 1;
  for (unsigned len = 1; len <= kMaxCodeLen; ++len) {
    left = (left << 1) - int(count[len]);
    if (left < 0) return false;
  }
  unsigned maxLen = kMaxCodeLen;
  while (maxLen && !count[maxLen]) --maxLen;
  const size_t primary = size_t(1) << TableBits;
  if (left > 0) {
    // Unfilled slots of an incomplete code (never one with subtables) are
    // known to be invalid after the code's longest length.
    const unsigned badLen = std::min(maxLen, TableBits);
    std::fill(Table, Table + primary, kBad | (badLen << 8) | badLen);
    if (maxLen > 1 && !AcceptIncomplete) return false;
  }
  if (maxLen == 0) return true;

  // The used symbols sorted by length, then symbol.
  unsigned offset[kMaxCodeLen + 2] = {};
  for (unsigned len = 1; len <= kMaxCodeLen; ++len) offset[len + 1] = offset[len] + count[len];
  uint16_t sorted[kNumLit];
  for (unsigned s = 0; s < Num; ++s)
    if (Lens[s]) sorted[offset[Lens[s]]++] = uint16_t(s);
  const unsigned codes = offset[kMaxCodeLen];

  const unsigned subBits = maxLen > TableBits ? maxLen - TableBits : 0;
  // The primary table grows by doubling: once the codes of one length are
  // in the first 2^len entries, copying them upwards puts each code at
  // every index its bits begin, before the longer codes are written.
  size_t filled = 0;
  auto grow = [&](size_t Size) {
    if (filled == 0) {
      // Cannot happen for a usable code (the shortest code is at most
      // TableBits long); an invalid first entry keeps the table defined.
      Table[0] = kBad | (1u << 8) | 1;
      filled = 1;
    }
    for (; filled < Size; filled <<= 1) std::memcpy(Table + filled, Table, filled * sizeof *Table);
  };
  size_t used = primary;
  unsigned rev = 0;
  unsigned lastPrefix = ~0u;
  uint32_t* sub = nullptr;
  for (unsigned i = 0; i < codes; ++i) {
    const unsigned s = sorted[i];
    const unsigned len = Lens[s];
    const unsigned extra = (Sym[s] >> 8) & 15;
    const uint32_t meaning = Sym[s] & 0xFFFFF000u;
    if (len <= TableBits) {
      if (filled == 0) filled = size_t(1) << len;
      grow(size_t(1) << len);
      Table[rev] = meaning | (len << 8) | (len + extra);
    } else {
      grow(primary);
      const unsigned prefix = rev & unsigned(primary - 1);
      if (prefix != lastPrefix) {
        Table[prefix] = (uint32_t(used) << 16) | kLink | (subBits << 8) | TableBits;
        sub = Table + used;
        used += size_t(1) << subBits;
        lastPrefix = prefix;
      }
      const unsigned subLen = len - TableBits;
      const uint32_t e = meaning | (subLen << 8) | (subLen + extra);
      for (size_t k = rev >> TableBits; k < (size_t(1) << subBits); k += size_t(1) << subLen)
        sub[k] = e;
    }
    // The next code: add 1 to the len-bit reversed number.
    unsigned bit = 1u << (len - 1);
    while (rev & bit) {
      rev ^= bit;
      bit >>= 1;
    }
    rev |= bit;
  }
  grow(primary);
  return true;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// N bytes from S to D, loaded before they are stored (S + N may pass D).
template <size_t N>
inline void CopyN(uint8_t* D, const uint8_t* S) {
  uint8_t t[N];
  std::memcpy(t, S, N);
  std::memcpy(D, t, N);
}
inline void Copy8(uint8_t* D, const uint8_t* S) { CopyN<8>(D, S); }

// The low N bits of V (N < 64). With BMI2 one instruction, which also
// ignores all but the low 8 bits of N (compilers do not find it on their own).
template <bool Bmi2>
inline uint64_t LowBits(uint64_t V, uint32_t N) {
#if defined(__x86_64__) && defined(__GNUC__)
  if constexpr (Bmi2) {
    uint64_t r;
    asm("bzhiq %q2, %1, %0" : "=r"(r) : "rm"(V), "r"(uint64_t(N)));
    return r;
  }
#endif
  return V & ((uint64_t(1) << uint8_t(N)) - 1);
}

// ---- The fast loop -------------------------------------------------------

// The rest of a long match, 2 * N bytes a turn until Out reaches Stop.
// REQUIRES: N <= the distance, room for 2 * N - 1 bytes past Stop.
template <size_t N>
inline void CopyPairs(uint8_t*& Out, const uint8_t*& Src, const uint8_t* Stop) {
  do {
    CopyN<N>(Out, Src);
    CopyN<N>(Out + N, Src + N);
    Out += 2 * N;
    Src += 2 * N;
  } while (Out < Stop);
}

enum TFastExit { kFastBounds, kFastEnd, kFastBadCode, kFastBadDistance, kFastTooFar };

// The decoder state the fast loop works on, in locals of its own.
struct TFastState {
  uint64_t bb;  // bit buffer
  unsigned bc;  // bits counted in bb
  const uint8_t* in;
  uint8_t* out;
  const uint8_t* inLimit;  // the loop runs while in <= inLimit
  uint8_t* outLimit;       // and out <= outLimit
  const uint8_t* hist;     // oldest byte a distance may reach
};

#if defined(__GNUC__)
#define VOR_ALWAYS_INLINE inline __attribute__((always_inline))
#define VOR_RARE(c) __builtin_expect(!!(c), 0)
#else
#define VOR_ALWAYS_INLINE inline
#define VOR_RARE(c) (c)
#endif

template <bool Bmi2>
VOR_ALWAYS_INLINE TFastExit FastCodes(TFastState& st, const uint32_t* Lit, const uint32_t* Dist) {
  uint64_t bb = st.bb;
  unsigned bc = st.bc;
  const uint8_t* in = st.in;
  uint8_t* out = st.out;
  const uint8_t* const inLimit = st.inLimit;
  uint8_t* const outLimit = st.outLimit;
  const uint8_t* const hist = st.hist;
  TFastExit exit = kFastBounds;
  // Only the low 8 bits of bc count: an entry is subtracted whole, which
  // saves taking its low byte apart.
#define VOR_REFILL()                    \
  do {                                  \
    bb |= Load64(in) << uint8_t(bc);    \
    in += 7 - ((uint8_t(bc) >> 3) & 7); \
    bc |= 56;                           \
  } while (0)
#define VOR_CONSUME(n) \
  do {                 \
    bb >>= uint8_t(n); \
    bc -= (n);         \
  } while (0)
  VOR_REFILL();
  uint32_t e = Lit[bb & kLitMask];  // looked up ahead, see the notes
  while (in <= inLimit && out <= outLimit) {
    // Here bc >= 56 and e is the entry for the next bits. An entry's bits
    // are consumed at once, before its kind is known; extra bits are then
    // taken from the saved buffer. Up to two literals lead straight into
    // the symbol after them (at most 22 + 20 bits), a third ends the turn.
    uint64_t saved = bb;
    VOR_CONSUME(e);
    if (e & kLiteral) {
      uint8_t lit = uint8_t(e >> 16);
      e = Lit[bb & kLitMask];
      saved = bb;
      VOR_CONSUME(e);
      *out++ = lit;
      if (e & kLiteral) {
        lit = uint8_t(e >> 16);
        e = Lit[bb & kLitMask];
        saved = bb;
        VOR_CONSUME(e);
        *out++ = lit;
        if (e & kLiteral) {
          lit = uint8_t(e >> 16);
          e = Lit[bb & kLitMask];
          VOR_REFILL();
          *out++ = lit;
          continue;
        }
      }
    }
    if (VOR_RARE(e & (kLink | kEnd | kBad))) {
      if (e & kLink) {
        e = Lit[(e >> 16) + LowBits<Bmi2>(bb, (e >> 8) & 15)];
        saved = bb;
        VOR_CONSUME(e);
        if (e & kLiteral) {
          *out++ = uint8_t(e >> 16);
          e = Lit[bb & kLitMask];
          VOR_REFILL();
          continue;
        }
      }
      if (VOR_RARE(e & (kEnd | kBad))) {
        exit = (e & kEnd) ? kFastEnd : kFastBadCode;
        break;
      }
    }
    const size_t length = (e >> 16) + (LowBits<Bmi2>(saved, e) >> ((e >> 8) & 63));
    // At most 42 bits are consumed since the refill, so the distance's
    // first kDistBits are real input. A distance takes kDistBits + 13 bits
    // at most (15 + 13 with a subtable), and the look-ahead after it
    // kLitBits more, one of which may be the uncounted real bit.
    e = Dist[bb & ((1u << kDistBits) - 1)];
    if (VOR_RARE(e & (kLink | kBad))) {
      if (e & kLink) {
        if (uint8_t(bc) < 28 + kLitBits - 1) VOR_REFILL();
        VOR_CONSUME(kDistBits);
        e = Dist[(e >> 16) + LowBits<Bmi2>(bb, (e >> 8) & 15)];
      }
      if (VOR_RARE(e & kBad)) {
        exit = kFastBadDistance;
        break;
      }
    } else if (uint8_t(bc) < kDistBits + 13 + kLitBits - 1) {
      VOR_REFILL();
    }
    saved = bb;
    VOR_CONSUME(e);
    const size_t dist = (e >> 16) + (LowBits<Bmi2>(saved, e) >> ((e >> 8) & 63));
    e = Lit[bb & kLitMask];
    if (VOR_RARE(dist > size_t(out - hist))) {
      exit = kFastTooFar;
      break;
    }
    // Refilling before the copy lets the two overlap.
    VOR_REFILL();
    const uint8_t* src = out - dist;
    uint8_t* const stop = out + length;
    if (dist >= 8) {
      // Most matches are short: 40 bytes without a test, then a loop.
      Copy8(out, src);
      Copy8(out + 8, src + 8);
      Copy8(out + 16, src + 16);
      Copy8(out + 24, src + 24);
      Copy8(out + 32, src + 32);
      out += 40;
      src += 40;
      if (VOR_RARE(out < stop)) {
        if (dist >= 16)
          CopyPairs<16>(out, src, stop);
        else
          CopyPairs<8>(out, src, stop);
      }
    } else if (dist == 1) {
      const uint64_t v = 0x0101010101010101ull * *src;
      std::memcpy(out, &v, 8);
      std::memcpy(out + 8, &v, 8);
      std::memcpy(out + 16, &v, 8);
      std::memcpy(out + 24, &v, 8);
      out += 32;
      while (out < stop) {
        std::memcpy(out, &v, 8);
        std::memcpy(out + 8, &v, 8);
        out += 16;
      }
    } else {
      // Distances 2-7: each 8-byte copy gets its first dist bytes right.
      do {
        Copy8(out, src);
        out += dist;
        src += dist;
      } while (out < stop);
    }
    out = stop;
  }
#undef VOR_REFILL
#undef VOR_CONSUME
  // A refill may leave bits of the next, uncounted byte above bc; the slow
  // path wants zeros there.
  bc = uint8_t(bc);
  st.bb = bb & ((uint64_t(1) << bc) - 1);
  st.bc = bc;
  st.in = in;
  st.out = out;
  return exit;
}

using TFastFn = TFastExit (*)(TFastState&, const uint32_t*, const uint32_t*);

TFastExit FastCodesPlain(TFastState& st, const uint32_t* Lit, const uint32_t* Dist) {
  return FastCodes<false>(st, Lit, Dist);
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(VOR_INFLATE_GENERIC)
// The same loop where the processor has the BMI2 shifts and bit extracts,
// chosen at run time (VOR_INFLATE_GENERIC builds only the plain one).
__attribute__((target("bmi2"))) TFastExit FastCodesBmi2(TFastState& st, const uint32_t* Lit,
                                                        const uint32_t* Dist) {
  return FastCodes<true>(st, Lit, Dist);
}
TFastFn PickFastCodes() { return cpu::HasBmi2() ? FastCodesBmi2 : FastCodesPlain; }
#else
TFastFn PickFastCodes() { return FastCodesPlain; }
#endif

}  // namespace

struct TInflate::TTables {
  uint32_t lit[kLitEnough];
  uint32_t dist[kDistEnough];
  uint32_t pre[kPreEnough];
  uint32_t fixedLit[kLitEnough];
  uint32_t fixedDist[kDistEnough];
  bool fixedBuilt = false;
  bool fixedOk = false;
};

TInflate::TInflate(size_t PieceSize)
    : piece_(std::clamp<size_t>(PieceSize, 1, kMaxPiece)),
      window_(new uint8_t[kBufSize]),
      tables_(new TTables) {}

TInflate::~TInflate() = default;

void TInflate::Reset() {
  winPos_ = 0;
  winHist_ = 0;
}

TInflateResult TInflate::Decode(TDecodeSource& Source, TDecodeSink& Sink) {
  base_ = window_.get();
  end_ = base_ + kBufSize;
  pos_ = base_ + winPos_;
  histStart_ = pos_ - winHist_;
  flushed_ = pos_;
  sink_ = &Sink;
  TInflateResult r = Run(Source);
  if (r != TInflateResult::WriteFailed) {
    if (!FlushPieces(true) && r == TInflateResult::Ok) r = TInflateResult::WriteFailed;
  }
  winPos_ = size_t(pos_ - base_);
  winHist_ = size_t(pos_ - histStart_);
  result_ = r;
  sink_ = nullptr;
  return r;
}

TInflateResult TInflate::DecodeInto(TDecodeSource& Source, uint8_t* Out, size_t Capacity,
                                    size_t& Produced) {
  base_ = histStart_ = pos_ = flushed_ = Out;
  end_ = Out + Capacity;
  sink_ = nullptr;
  TInflateResult r = Run(Source);
  Produced = size_t(pos_ - Out);
  result_ = r;
  return r;
}

uint64_t TInflate::InputUsed() const { return used_; }

TInflateResult TInflate::Fail(TInflateResult R, const char* Why) {
  if (result_ == TInflateResult::Ok) {
    result_ = R;
    detail_ = Why;
  }
  return result_;
}

// ---- Input ----------------------------------------------------------------

bool TInflate::PullMore() {
  if (rest_) {
    in_ = rest_;
    inEnd_ = restEnd_;
    rest_ = restEnd_ = nullptr;
    return true;
  }
  while (!sourceDone_) {
    const uint8_t* p = nullptr;
    size_t n = source_->Pull(p);
    if (n == 0) {
      sourceDone_ = true;
      break;
    }
    in_ = p;
    inEnd_ = p + n;
    pulled_ += n;
    return true;
  }
  return false;
}

// Near the end of a piece the fast loop cannot run (it reads ahead). The
// last bytes (fewer than kInMargin) are joined to the first bytes of the
// next piece in stitch_, which becomes the current piece; once decoding is
// past the joined tail, the input moves back into the next piece itself
// at the same byte. False (nothing changed) when that cannot be done.
bool TInflate::Stitch() {
  if (rest_ && in_ >= stitch_ + stitchTail_) {
    // In the copied head of the next piece: go on in the piece.
    const uint8_t* head = rest_ - (inEnd_ - stitch_ - stitchTail_);
    in_ = head + (in_ - stitch_ - stitchTail_);
    inEnd_ = restEnd_;
    rest_ = restEnd_ = nullptr;
    return true;
  }
  const size_t tail = size_t(inEnd_ - in_);
  if (rest_ || sourceDone_ || tail >= kInMargin) return false;
  // The tail is copied first: a Pull may end the life of the current piece.
  std::memmove(stitch_, in_, tail);
  in_ = stitch_;
  inEnd_ = stitch_ + tail;
  const uint8_t* p = nullptr;
  const size_t n = source_->Pull(p);
  if (n == 0) {
    sourceDone_ = true;
    return false;
  }
  pulled_ += n;
  const size_t head = std::min(n, kStitchSize - kInMargin);
  std::memcpy(stitch_ + tail, p, head);
  inEnd_ += head;
  stitchTail_ = tail;
  if (n > head) {
    rest_ = p + head;
    restEnd_ = p + n;
  }
  return true;
}

bool TInflate::Need(unsigned N) {
  if (bitCount_ >= N) return true;
  if (size_t(inEnd_ - in_) >= 8) {
    // A word at a time, as in the fast loop: at least 56 bits afterwards.
    bitBuf_ |= Load64(in_) << bitCount_;
    in_ += (63 - bitCount_) >> 3;
    bitCount_ |= 56;
    bitBuf_ &= (uint64_t(1) << bitCount_) - 1;
    return true;
  }
  while (bitCount_ < N) {
    if (in_ == inEnd_ && !PullMore()) return false;
    bitBuf_ |= uint64_t(*in_++) << bitCount_;
    bitCount_ += 8;
  }
  return true;
}

uint32_t TInflate::Bits(unsigned N) {
  uint32_t v = uint32_t(bitBuf_) & ((1u << N) - 1);
  bitBuf_ >>= N;
  bitCount_ -= N;
  return v;
}

// One code through Table, with its extra bits, from the input that is
// there: a code is taken only when all its bits are real input. Value gets
// the literal, the symbol, or the base plus the extra bits.
bool TInflate::DecodeSlow(const uint32_t* Table, unsigned TableBits, uint32_t& Entry,
                          uint32_t& Value) {
  Need(kMaxCodeLen + 13);
  uint32_t e = Table[bitBuf_ & ((1u << TableBits) - 1)];
  unsigned skip = 0;
  if (e & kLink) {
    e = Table[(e >> 16) + ((bitBuf_ >> TableBits) & ((1u << ((e >> 8) & 15)) - 1))];
    skip = TableBits;
  }
  const unsigned n = e & 31;
  if (skip + n > bitCount_) return false;
  Bits(skip);
  Value = (e >> 16) + ((uint32_t(bitBuf_) & ((1u << n) - 1)) >> ((e >> 8) & 15));
  Bits(n);
  Entry = e;
  return true;
}

// ---- Output ---------------------------------------------------------------

bool TInflate::FlushPieces(bool All) {
  if (!sink_) return true;
  while (size_t(pos_ - flushed_) >= piece_ || (All && pos_ > flushed_)) {
    size_t n = std::min(size_t(pos_ - flushed_), piece_);
    if (!sink_->Write(flushed_, n)) {
      Fail(TInflateResult::WriteFailed, "output refused");
      return false;
    }
    flushed_ += n;
  }
  return true;
}

bool TInflate::MakeRoom() {
  if (!sink_) {
    Fail(TInflateResult::NoSpace, "output buffer full");
    return false;
  }
  if (!FlushPieces(false)) return false;
  // Keep the history a distance may reach and what the sink has not had.
  const size_t hist = std::min(size_t(pos_ - histStart_), kWindowSize);
  uint8_t* keepFrom = std::min(pos_ - hist, flushed_);
  const size_t shift = size_t(keepFrom - base_);
  if (shift == 0) {
    if (pos_ < end_) return true;
    Fail(TInflateResult::NoSpace, "window full");
    return false;
  }
  std::memmove(base_, keepFrom, size_t(pos_ - keepFrom));
  pos_ -= shift;
  flushed_ -= shift;
  histStart_ = pos_ - hist;
  return true;
}

// ---- Blocks ---------------------------------------------------------------

TInflateResult TInflate::Run(TDecodeSource& Source) {
  source_ = &Source;
  in_ = inEnd_ = nullptr;
  rest_ = restEnd_ = nullptr;
  sourceDone_ = false;
  pulled_ = 0;
  bitBuf_ = 0;
  bitCount_ = 0;
  kind_ = TInflateBlock::None;
  result_ = TInflateResult::Ok;
  detail_ = "";
  TInflateResult r = TInflateResult::Ok;
  for (bool last = false; !last && r == TInflateResult::Ok;) {
    kind_ = TInflateBlock::None;
    if (!Need(3)) {
      r = Fail(TInflateResult::Truncated, "input ends before a block header");
      break;
    }
    last = Bits(1) != 0;
    switch (Bits(2)) {
      case 0:
        kind_ = TInflateBlock::Stored;
        r = DecodeStored();
        break;
      case 1: {
        kind_ = TInflateBlock::Fixed;
        TTables& t = *tables_;
        if (!t.fixedBuilt) {
          uint8_t lens[kNumLit + kNumDist];
          std::fill(lens, lens + 144, 8);
          std::fill(lens + 144, lens + 256, 9);
          std::fill(lens + 256, lens + 280, 7);
          std::fill(lens + 280, lens + 288, 8);
          // 30 distance codes of 5 bits; the 2 unfilled slots stay invalid.
          std::fill(lens + 288, lens + 318, 5);
          t.fixedOk = BuildTable(t.fixedLit, kLitBits, lens, kNumLit, kSymbols.lit) &&
                      BuildTable(t.fixedDist, kDistBits, lens + 288, 30, kSymbols.dist, true);
          t.fixedBuilt = true;
        }
        r = t.fixedOk ? DecodeCodes(t.fixedLit, t.fixedDist)
                      : Fail(TInflateResult::IncompleteCodeSet, "fixed code set");
        break;
      }
      case 2:
        kind_ = TInflateBlock::Dynamic;
        r = DecodeDynamicHeader();
        if (r == TInflateResult::Ok) r = DecodeCodes(tables_->lit, tables_->dist);
        break;
      default: r = Fail(TInflateResult::BadBlock, "block type 3"); break;
    }
  }
  if (r == TInflateResult::Ok) kind_ = TInflateBlock::None;
  used_ = pulled_ - uint64_t(inEnd_ - in_) - uint64_t(restEnd_ - rest_) - bitCount_ / 8;
  return r;
}

TInflateResult TInflate::DecodeStored() {
  // LEN and NLEN start at the next byte boundary.
  Bits(bitCount_ & 7);
  if (!Need(32)) return Fail(TInflateResult::Truncated, "input ends in a stored block header");
  const uint32_t len = Bits(16);
  const uint32_t nlen = Bits(16);
  if ((len ^ 0xFFFF) != nlen) return Fail(TInflateResult::BadBlock, "stored length check");
  size_t left = len;
  // Whole bytes already in the bit buffer come first.
  while (left && bitCount_ >= 8) {
    if (pos_ == end_ && !MakeRoom()) return result_;
    *pos_++ = uint8_t(Bits(8));
    --left;
  }
  while (left) {
    if (in_ == inEnd_ && !PullMore())
      return Fail(TInflateResult::Truncated, "input ends in a stored block");
    if (pos_ == end_ && !MakeRoom()) return result_;
    size_t n = std::min({left, size_t(inEnd_ - in_), size_t(end_ - pos_)});
    std::memcpy(pos_, in_, n);
    pos_ += n;
    in_ += n;
    left -= n;
  }
  return TInflateResult::Ok;
}

TInflateResult TInflate::DecodeDynamicHeader() {
  if (!Need(14)) return Fail(TInflateResult::Truncated, "input ends in a code header");
  const unsigned nlit = Bits(5) + 257;
  const unsigned ndist = Bits(5) + 1;
  const unsigned npre = Bits(4) + 4;
  if (nlit > kNumLit || ndist > kNumDist) return Fail(TInflateResult::BadLengths, "code counts");
  TTables& t = *tables_;
  uint8_t lens[kNumLit + kNumDist] = {};
  for (unsigned i = 0; i < npre; ++i) {
    if (!Need(3)) return Fail(TInflateResult::Truncated, "input ends in a code header");
    lens[kPreOrder[i]] = uint8_t(Bits(3));
  }
  if (!BuildTable(t.pre, kPreBits, lens, kNumPre, kSymbols.pre))
    return Fail(TInflateResult::IncompleteCodeSet, "code-length code set");
  std::fill(lens, lens + kNumPre, 0);
  // The run-length coded lengths of the literal/length and distance codes.
  const unsigned total = nlit + ndist;
  unsigned prev = 0;
  for (unsigned i = 0; i < total;) {
    uint32_t e, sym;
    if (Need(kPreBits + 7)) {
      // The code-length code has no subtables and its symbols no extra
      // bits in the table: one look-up, and a repeat's bits are there too.
      e = t.pre[bitBuf_ & ((1u << kPreBits) - 1)];
      Bits(e & 31);
      sym = e >> 16;
    } else if (!DecodeSlow(t.pre, kPreBits, e, sym)) {
      return Fail(TInflateResult::Truncated, "input ends in the code lengths");
    }
    if (e & kBad) return Fail(TInflateResult::IncompleteCodeSet, "invalid code-length code");
    if (sym < 16) {
      lens[i++] = uint8_t(sym);
      prev = sym;
      continue;
    }
    // 16: the previous length 3-6 times; 17: 3-10 zeros; 18: 11-138 zeros.
    const unsigned extra = sym == 16 ? 2 : sym == 17 ? 3 : 7;
    if (!Need(extra)) return Fail(TInflateResult::Truncated, "input ends in the code lengths");
    const unsigned rep = (sym == 18 ? 11 : 3) + Bits(extra);
    const unsigned val = sym == 16 ? prev : 0;
    if (sym != 16) prev = 0;
    if (rep > total - i) return Fail(TInflateResult::IncompleteCodeSet, "repeat past the lengths");
    std::fill(lens + i, lens + i + rep, uint8_t(val));
    i += rep;
  }
  uint8_t dlens[kNumDist] = {};
  std::copy(lens + nlit, lens + total, dlens);
  std::fill(lens + nlit, lens + kNumLit, 0);
  if (!BuildTable(t.lit, kLitBits, lens, kNumLit, kSymbols.lit))
    return Fail(TInflateResult::IncompleteCodeSet, "literal/length code set");
  if (!BuildTable(t.dist, kDistBits, dlens, kNumDist, kSymbols.dist))
    return Fail(TInflateResult::IncompleteCodeSet, "distance code set");
  return TInflateResult::Ok;
}

// Literal/length and distance codes up to the end of the block.
TInflateResult TInflate::DecodeCodes(const uint32_t* Lit, const uint32_t* Dist) {
  static const TFastFn fastCodes = PickFastCodes();
  const TInflateResult bad =
      kind_ == TInflateBlock::Fixed ? TInflateResult::BadBlock : TInflateResult::IncompleteCodeSet;
  for (;;) {
    if (sink_ && size_t(end_ - pos_) < kOutMargin && !MakeRoom()) return result_;
    if (size_t(inEnd_ - in_) < kInMargin && size_t(end_ - pos_) >= kOutMargin) Stitch();
    if (size_t(inEnd_ - in_) >= kInMargin && size_t(end_ - pos_) >= kOutMargin) {
      TFastState st{bitBuf_,           bitCount_, in_, pos_, inEnd_ - kInMargin,
                    end_ - kOutMargin, histStart_};
      const TFastExit exit = fastCodes(st, Lit, Dist);
      bitBuf_ = st.bb;
      bitCount_ = st.bc;
      in_ = st.in;
      pos_ = st.out;
      switch (exit) {
        case kFastBounds: continue;
        case kFastEnd: return TInflateResult::Ok;
        case kFastBadCode: return Fail(bad, "invalid literal/length code");
        case kFastBadDistance: return Fail(bad, "invalid distance code");
        case kFastTooFar: return Fail(bad, "distance too far back");
      }
    }
    // ---- slow path: one symbol with exact checks ----
    uint32_t e, v;
    if (!DecodeSlow(Lit, kLitBits, e, v))
      return Fail(TInflateResult::Truncated, "input ends in a block");
    if (e & kLiteral) {
      if (pos_ == end_ && !MakeRoom()) return result_;
      *pos_++ = uint8_t(v);
      continue;
    }
    if (e & kEnd) return TInflateResult::Ok;
    if (e & kBad) return Fail(bad, "invalid literal/length code");
    size_t length = v;
    if (!DecodeSlow(Dist, kDistBits, e, v))
      return Fail(TInflateResult::Truncated, "input ends in a block");
    if (e & kBad) return Fail(bad, "invalid distance code");
    const size_t dist = v;
    if (dist > size_t(pos_ - histStart_)) return Fail(bad, "distance too far back");
    while (length--) {
      if (pos_ == end_ && !MakeRoom()) return result_;
      *pos_ = pos_[-ptrdiff_t(dist)];
      ++pos_;
    }
  }
}
