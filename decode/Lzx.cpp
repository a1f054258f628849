/*
 * Decodes LZX data one frame at a time through a sliding window and undoes the E8 operand
 * translation on the way out. Start must succeed before DecodeFrame, which joins leftover packed
 * bytes to the new ones, reads block headers as needed and fills the window through DecodeRun or
 * CopyRaw until the frame is complete. Block state, code lengths and the three recent distances
 * stay in the decoder between calls, so a block may span several frames and frames must come in
 * stream order. The first failure is kept and ends the stream.
 */
#include "decode/Lzx.h"

#include <cstring>

#include "rtl/Coding.h"

namespace {

constexpr unsigned kMinMatch = 2;
constexpr unsigned kPrimaryLengths = 7;
constexpr unsigned kLengthSyms = 249;
constexpr unsigned kAlignedSyms = 8;
// Symbols 0..16 are length differences, 17 and 18 runs of zeros, 19 a run of one repeated length.
constexpr unsigned kPreSyms = 20;
constexpr unsigned kMaxSlots = 50;
// Lies above every real symbol. Table slots holding it carry length 0, so looking one up consumes
// no bits.
constexpr uint32_t kNoSymbol = 0xFFFF;
// E8 operands are translated in the first 32768 frames only (1 GiB).
constexpr uint32_t kTranslatedFrames = 32768;
// Packed bytes a frame may be handed with the leftover of the one before.
constexpr size_t kMaxWork = 4 * 65536;

// Position slots of each window size (index: window bits - 15).
constexpr unsigned kSlots[] = {30, 32, 34, 36, 38, 42, 50};

struct TSlotTable {
  uint32_t Base[kMaxSlots];
  uint8_t Extra[kMaxSlots];
  constexpr TSlotTable() : Base(), Extra() {
    uint32_t base = 0;
    for (unsigned i = 0; i < kMaxSlots; ++i) {
      // Two slots share each width from slot 4 on, until it stays at 17. Slot 5 has base 6 and 1
      // extra bit, slot 36 has base 262144, and slot 49 ends at 2^21, the largest window.
      unsigned extra = i < 4 ? 0 : i < 36 ? (i - 2) / 2 : 17;
      Base[i] = base;
      Extra[i] = uint8_t(extra);
      base += uint32_t(1) << extra;
    }
  }
};
constexpr TSlotTable kSlot;

// 16-bit little-endian words, each most significant bit first, as one
// big-endian stream: the 4 words of an 8-byte piece in stream order.
inline uint64_t StreamOrder(uint64_t LittleEndian) {
  // With the first word lowest, w3 w2 w1 w0 becomes w1 w0 w3 w2 here, and the swap inside each
  // half then gives w0 w1 w2 w3.
  uint64_t x = LittleEndian << 32 | LittleEndian >> 32;
  return (x & 0x0000FFFF0000FFFFull) << 16 | (x >> 16 & 0x0000FFFF0000FFFFull);
}

}  // namespace

TLzxDecoder::TLzxDecoder()
    : window_(size_t(1) << kMaxWindowBits), work_(kMaxWork), carry_(kMaxWork), out_(kFrameSize) {
  // Each reserve covers the first level plus one full second-level table per symbol, the most
  // Build can append: for the main code 16 - 11 = 5 further bits, hence 32 entries each.
  main_.Entries.reserve((size_t(1) << 11) + (256 + kMaxSlots * 8) * 32);
  length_.Entries.reserve((size_t(1) << 10) + kLengthSyms * 64);
  aligned_.Entries.reserve(size_t(1) << 7);
  pre_.Entries.reserve((size_t(1) << 8) + kPreSyms * 128);
}

// Resets all stream state, so one decoder can serve several streams. The window keeps its old
// bytes; the distance check in DecodeRun stops matches from reaching them.
bool TLzxDecoder::Start(unsigned WindowBits) {
  failed_ = TLzxResult::Ok;
  detail_ = "";
  windowSize_ = 0;
  if (WindowBits < kMinWindowBits || WindowBits > kMaxWindowBits) {
    Fail(TLzxResult::BadBlock, "window size out of range");
    return false;
  }
  windowSize_ = size_t(1) << WindowBits;
  mainSyms_ = 256 + kSlots[WindowBits - kMinWindowBits] * 8;
  wpos_ = frameStart_ = 0;
  produced_ = 0;
  frames_ = 0;
  shortFrame_ = headerRead_ = false;
  translation_ = 0;
  block_ = TBlock::None;
  blockLeft_ = 0;
  rawOdd_ = padPending_ = false;
  r0_ = r1_ = r2_ = 1;
  in_ = TBitIn();
  carryLen_ = 0;
  // Lengths are sent as differences from the previous block's, so a new stream has to start from
  // zeros.
  std::memset(mainLens_, 0, sizeof mainLens_);
  std::memset(lengthLens_, 0, sizeof lengthLens_);
  std::memset(alignedLens_, 0, sizeof alignedLens_);
  return true;
}

// Records the failure; DecodeFrame then returns it on every call until Start clears it.
TLzxResult TLzxDecoder::Fail(TLzxResult R, const char* Why) {
  failed_ = R;
  detail_ = Why;
  return R;
}

// Builds a two-level lookup table from canonical code lengths. An entry is symbol << 8 | length,
// or, with 0x80 set, the index of a second-level table << 8. A set with no codes is accepted and
// flagged Empty, leaving it to the caller whether that matters; any other set must fill the code
// space exactly, so no slot keeps kNoSymbol.
bool TLzxDecoder::Build(TTable& T, const uint8_t* Lens, unsigned N, unsigned Bits,
                        unsigned MaxLen) {
  unsigned count[17] = {};
  for (unsigned i = 0; i < N; ++i) ++count[Lens[i]];
  T.Bits = Bits;
  T.SubBits = MaxLen > Bits ? MaxLen - Bits : 0;
  T.Entries.assign(size_t(1) << Bits, kNoSymbol << 8);
  T.Empty = count[0] == N;
  if (T.Empty) return true;
  // Kraft's sum in units of 2^-len: exactly 1 for a complete code.
  int64_t left = 1;
  for (unsigned len = 1; len <= MaxLen; ++len) {
    left = left * 2 - count[len];
    if (left < 0) return false;
  }
  if (left != 0) return false;
  uint32_t next[17] = {};
  uint32_t code = 0;
  // Unused symbols must not shift the first code. Lengths 1, 2, 2 then give the codes 0, 10 and
  // 11.
  count[0] = 0;
  for (unsigned len = 1; len <= MaxLen; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (unsigned sym = 0; sym < N; ++sym) {
    const unsigned len = Lens[sym];
    if (len == 0) continue;
    const uint32_t c = next[len]++;
    if (len <= Bits) {
      const uint32_t first = c << (Bits - len);
      for (uint32_t k = 0; k < (uint32_t(1) << (Bits - len)); ++k)
        T.Entries[first + k] = sym << 8 | len;
      continue;
    }
    const unsigned sub = len - Bits;
    const size_t at = c >> sub;
    if (!(T.Entries[at] & 0x80)) {
      // The index of the new table is taken before the resize that creates it.
      T.Entries[at] = uint32_t(T.Entries.size()) << 8 | 0x80;
      T.Entries.resize(T.Entries.size() + (size_t(1) << T.SubBits), kNoSymbol << 8);
    }
    // A code shorter than the maximum fills several slots: with Bits 11 and SubBits 5, a 13-bit
    // code has sub = 2 and takes 8 of the 32 entries.
    const uint32_t first =
        (T.Entries[at] >> 8) + ((c & ((uint32_t(1) << sub) - 1)) << (T.SubBits - sub));
    for (uint32_t k = 0; k < (uint32_t(1) << (T.SubBits - sub)); ++k)
      T.Entries[first + k] = sym << 8 | sub;
  }
  return true;
}

// Leaves at least 49 bits in Buf, which is the budget callers count on between refills.
inline void TLzxDecoder::TBitIn::Refill() {
  if (Count > 48) return;
  if (Pos + 8 <= Size) {
    // Whole words only are counted; the bits of a further word that land in
    // Buf too are the stream's own, so OR-ing them in again later is harmless.
    Buf |= StreamOrder(rtl::GetU64(In + Pos)) >> Count;
    // With Count = 20, two words fit: Pos moves by 4 and Count becomes 52.
    const int words = (64 - Count) >> 4;
    Pos += size_t(words) * 2;
    Count += words * 16;
    return;
  }
  // Near the end, words are read singly, and zeros stand in for missing bytes. Pos still advances
  // past Size, which is how DecodeFrame notices an overrun.
  while (Count <= 48) {
    uint32_t w = 0;
    if (Pos + 1 < Size)
      w = uint32_t(In[Pos]) | uint32_t(In[Pos + 1]) << 8;
    else if (Pos < Size)
      w = In[Pos];
    Buf |= uint64_t(w) << (48 - Count);
    Pos += 2;
    Count += 16;
  }
}

inline uint32_t TLzxDecoder::TBitIn::Bits(unsigned N) {
  Refill();
  // The shift is split so that N = 0 yields 0; a single shift by 64 would be undefined.
  const uint32_t v = uint32_t(Buf >> 1 >> (63 - N));
  Drop(N);
  return v;
}

inline uint32_t TLzxDecoder::TBitIn::Decode(const TTable& T) {
  Refill();
  uint32_t e = T.Entries[size_t(Buf >> (64 - T.Bits))];
  if (e & 0x80) {
    Drop(T.Bits);
    // Second-level entries hold only the bits beyond the first level, since those were dropped
    // just before.
    e = T.Entries[(e >> 8) + size_t(Buf >> (64 - T.SubBits))];
  }
  Drop(e & 0x1F);
  return e >> 8;
}

// Moves to the next 16-bit boundary of the stream, not of the current buffer; StartOdd corrects
// for a buffer that begins at an odd stream offset. With 19 bits consumed, 13 are dropped.
// AtLeastOne skips a whole word when already aligned.
void TLzxDecoder::TBitIn::AlignWord(bool AtLeastOne) {
  Refill();
  unsigned drop = unsigned((StartOdd + Pos) * 8 - size_t(Count)) & 15;
  if (drop) drop = 16 - drop;
  if (drop == 0 && AtLeastOne) drop = 16;
  Drop(drop);
}

// Updates Lens[First..Last) in place, using a small code sent just ahead of it. Each symbol is
// subtracted from the old length modulo 17: old 5 with symbol 3 gives 2, old 2 with symbol 5 gives
// 14. Runs are cut at Last. If the small code is empty, Decode returns kNoSymbol and the call
// fails.
bool TLzxDecoder::ReadLengths(uint8_t* Lens, unsigned First, unsigned Last) {
  uint8_t pre[kPreSyms];
  for (unsigned i = 0; i < kPreSyms; ++i) pre[i] = uint8_t(in_.Bits(4));
  if (!Build(pre_, pre, kPreSyms, 8, 15)) return false;
  for (unsigned x = First; x < Last;) {
    uint32_t z = in_.Decode(pre_);
    if (z == 17 || z == 18) {
      unsigned run = z == 17 ? 4 + in_.Bits(4) : 20 + in_.Bits(5);
      if (run > Last - x) run = Last - x;
      std::memset(Lens + x, 0, run);
      x += run;
    } else if (z == 19) {
      unsigned run = 4 + in_.Bits(1);
      if (run > Last - x) run = Last - x;
      z = in_.Decode(pre_);
      if (z > 16) return false;
      // The whole run takes the value derived from the old length at its first position.
      std::memset(Lens + x, (Lens[x] + 17 - z) % 17, run);
      x += run;
    } else if (z <= 16) {
      Lens[x] = uint8_t((Lens[x] + 17 - z) % 17);
      ++x;
    } else {
      return false;
    }
  }
  return true;
}

TLzxResult TLzxDecoder::ReadBlockHeader() {
  if (rawOdd_) {
    // The padding byte after an uncompressed block of odd length.
    rawOdd_ = false;
    in_.SeekByte(in_.Pos + 1);
  }
  const uint32_t type = in_.Bits(3);
  // The block size has 24 bits, high part first: 0x0080 then 0x00 means 32768 bytes.
  blockLeft_ = size_t(in_.Bits(16)) << 8;
  blockLeft_ |= in_.Bits(8);
  switch (type) {
    case 2:
      for (unsigned i = 0; i < kAlignedSyms; ++i) alignedLens_[i] = uint8_t(in_.Bits(3));
      if (!Build(aligned_, alignedLens_, kAlignedSyms, 7, 7))
        return Fail(TLzxResult::BadTree, "bad aligned offset tree");
      // An aligned block differs only by the extra code read first; the main and length codes
      // follow as in a verbatim block.
      [[fallthrough]];
    case 1:
      block_ = type == 1 ? TBlock::Verbatim : TBlock::Aligned;
      // Literals and match symbols are sent with a separate small code each, so no run crosses
      // symbol 256.
      if (!ReadLengths(mainLens_, 0, 256) || !ReadLengths(mainLens_, 256, mainSyms_) ||
          !Build(main_, mainLens_, mainSyms_, 11, 16))
        return Fail(TLzxResult::BadTree, "bad main tree");
      // An empty main code would make DecodeRun take kNoSymbol for a match and index kSlot far
      // outside its 50 slots. An empty length code is accepted, as a block may never need it.
      if (main_.Empty) return Fail(TLzxResult::BadTree, "main tree without codes");
      if (!ReadLengths(lengthLens_, 0, kLengthSyms) ||
          !Build(length_, lengthLens_, kLengthSyms, 10, 16))
        return Fail(TLzxResult::BadTree, "bad length tree");
      return TLzxResult::Ok;
    case 3: {
      block_ = TBlock::Uncompressed;
      in_.AlignWord(true);
      // Raw bytes are read at Pos, so bytes already loaded into the bit buffer have to be given
      // back first.
      in_.SeekByte(in_.BytePos());
      if (in_.Size < in_.Pos || in_.Size - in_.Pos < 12)
        return Fail(TLzxResult::Truncated, "packed data end");
      r0_ = rtl::GetU32(in_.In + in_.Pos);
      r1_ = rtl::GetU32(in_.In + in_.Pos + 4);
      r2_ = rtl::GetU32(in_.In + in_.Pos + 8);
      in_.Pos += 12;
      rawOdd_ = blockLeft_ & 1;
      return TLzxResult::Ok;
    }
    default: return Fail(TLzxResult::BadBlock, "bad block type");
  }
}

TLzxResult TLzxDecoder::CopyRaw(size_t End) {
  const size_t n = End - wpos_;
  // Pos may already lie beyond Size, so it is compared first to keep the subtraction from
  // wrapping.
  if (in_.Size < in_.Pos || in_.Size - in_.Pos < n)
    return Fail(TLzxResult::Truncated, "packed data end");
  std::memcpy(window_.data() + wpos_, in_.In + in_.Pos, n);
  in_.Pos += n;
  wpos_ = End;
  return TLzxResult::Ok;
}

// Verbatim and aligned blocks, up to window position End (inside the frame).
TLzxResult TLzxDecoder::DecodeRun(size_t End) {
  uint8_t* const win = window_.data();
  const size_t mask = windowSize_ - 1;
  // Bytes of the stream decoded before win[0] of this frame's pass.
  const uint64_t before = produced_ - frameStart_;
  const uint32_t* const mainT = main_.Entries.data();
  const uint32_t* const lenT = length_.Entries.data();
  const uint32_t* const alT = aligned_.Entries.data();
  const bool aligned = block_ == TBlock::Aligned;
  const bool noLengths = length_.Empty;
  TBitIn in = in_;
  size_t w = wpos_;
  uint32_t r0 = r0_, r1 = r1_, r2 = r2_;
  TLzxResult res = TLzxResult::Ok;
  while (w < End) {
    in.Refill();
    // The fixed shifts here and below match the table widths given to Build: 11 + 5 bits for the
    // main code, 10 + 6 for lengths and 7 for aligned offsets.
    uint32_t e = mainT[size_t(in.Buf >> 53)];
    if (e & 0x80) {
      in.Drop(11);
      e = mainT[(e >> 8) + size_t(in.Buf >> 59)];
    }
    in.Drop(e & 0x1F);
    const uint32_t sym = e >> 8;
    if (sym < 256) {
      win[w++] = uint8_t(sym);
      continue;
    }
    // Symbol 299 is 43 above 256: slot 5 and length field 3, so a match of 5 bytes at distance 4
    // or 5.
    const uint32_t slot = (sym - 256) >> 3;
    size_t len = (sym - 256) & 7;
    if (len == kPrimaryLengths) {
      uint32_t l = lenT[size_t(in.Buf >> 54)];
      if (l & 0x80) {
        in.Drop(10);
        l = lenT[(l >> 8) + size_t(in.Buf >> 58)];
      }
      in.Drop(l & 0x1F);
      if (noLengths) {
        res = Fail(TLzxResult::BadTree, "length tree without codes");
        break;
      }
      // The length symbol adds 0..248, so the longest match is 7 + 248 + 2 = 257 bytes.
      len += l >> 8;
    }
    len += kMinMatch;
    uint32_t off;
    if (slot == 0) {
      off = r0;
    } else if (slot == 1) {
      off = r1;
      r1 = r0;
      r0 = off;
    } else if (slot == 2) {
      // Only r0 and r2 trade places: 10, 20, 30 becomes 30, 20, 10.
      off = r2;
      r2 = r0;
      r0 = off;
    } else {
      // One refill could not cover the whole match: 16 + 16 bits of codes plus 14 + 7 of an
      // aligned offset make 53, above the guaranteed 49.
      in.Refill();
      const unsigned extra = kSlot.Extra[slot];
      off = kSlot.Base[slot] - 2;
      // The aligned code supplies the low three offset bits, and the plain bits go above them.
      if (aligned && extra >= 3) {
        const unsigned v = extra - 3;
        off += uint32_t(in.Buf >> 1 >> (63 - v)) << 3;
        in.Drop(v);
        const uint32_t a = alT[size_t(in.Buf >> 57)];
        in.Drop(a & 0x1F);
        if ((a >> 8) == kNoSymbol) {
          res = Fail(TLzxResult::BadTree, "aligned offset tree without codes");
          break;
        }
        off += a >> 8;
      } else {
        off += uint32_t(in.Buf >> 1 >> (63 - extra));
        in.Drop(extra);
      }
      r2 = r1;
      r1 = r0;
      r0 = off;
    }
    // End is the nearer of block end and frame end, so no match may cross either.
    if (len > End - w) {
      res = Fail(TLzxResult::BadMatch, "match past the end of its block");
      break;
    }
    // Recent distances can come unchecked from an uncompressed block's header, so zero and
    // oversized values are caught here. before + w is the number of bytes decoded since Start.
    if (off == 0 || off >= windowSize_ || off > before + w) {
      res = Fail(TLzxResult::BadMatch, "match distance beyond the data");
      break;
    }
    uint8_t* d = win + w;
    if (off <= w) {
      const uint8_t* s = d - off;
      if (off >= 8) {
        // Forward in pieces of 8, each read from bytes already in place;
        // the tail byte by byte, so nothing past the match is touched.
        size_t n = len;
        for (; n >= 8; n -= 8, d += 8, s += 8) std::memcpy(d, s, 8);
        for (; n; --n) *d++ = *s++;
      } else if (off == 1) {
        std::memset(d, *s, len);
      } else {
        for (size_t n = len; n; --n) *d++ = *s++;
      }
    } else {
      // The source starts near the window's end and may run on at its start.
      size_t s = (w - off) & mask;
      for (size_t n = len; n; --n, s = (s + 1) & mask) *d++ = win[s];
    }
    w += len;
  }
  in_ = in;
  r0_ = r0;
  r1_ = r1;
  r2_ = r2;
  wpos_ = w;
  return res;
}

// Decodes exactly OutSize bytes and hands them to the sink in one piece.
TLzxResult TLzxDecoder::DecodeFrame(const uint8_t* Data, size_t Size, size_t OutSize,
                                    TDecodeSink& Sink) {
  if (failed_ != TLzxResult::Ok) return failed_;
  if (windowSize_ == 0) return Fail(TLzxResult::BadBlock, "no stream started");
  if (OutSize > kFrameSize) return Fail(TLzxResult::BadBlock, "frame longer than 32768 bytes");
  // Full frames keep wpos_ a multiple of 32768, so a frame never wraps inside the window. A short
  // one breaks that and can only be the last with output.
  if (shortFrame_ && OutSize > 0) return Fail(TLzxResult::BadBlock, "frame after a short frame");
  // The packed bytes: the last frame's leftover, then this frame's.
  unsigned odd = in_.StartOdd;
  in_ = TBitIn();
  in_.StartOdd = odd;
  if (carryLen_ > 0) {
    if (carryLen_ + Size > kMaxWork) return Fail(TLzxResult::BadBlock, "packed data out of step");
    std::memcpy(work_.data(), carry_.data(), carryLen_);
    if (Size) std::memcpy(work_.data() + carryLen_, Data, Size);
    in_.In = work_.data();
    in_.Size = carryLen_ + Size;
    carryLen_ = 0;
  } else {
    in_.In = Data;
    in_.Size = Size;
  }
  if (padPending_) {
    // The padding byte of an odd raw block was not in the previous frame's data, so it is skipped
    // as the first byte here.
    padPending_ = false;
    in_.Pos = 1;
  }
  if (OutSize == 0) return TLzxResult::Ok;

  if (!headerRead_) {
    headerRead_ = true;
    // Read once per stream: a flag bit, then, if set, the 32-bit translation size, high half
    // first.
    if (in_.Bits(1)) {
      const uint32_t hi = in_.Bits(16);
      translation_ = int32_t(hi << 16 | in_.Bits(16));
    }
  }
  frameStart_ = wpos_;
  const size_t frameEnd = wpos_ + OutSize;
  while (wpos_ < frameEnd) {
    if (blockLeft_ == 0) {
      const TLzxResult r = ReadBlockHeader();
      if (r != TLzxResult::Ok) return r;
      if (blockLeft_ == 0) return Fail(TLzxResult::BadBlock, "empty block");
    }
    const size_t run = blockLeft_ < frameEnd - wpos_ ? blockLeft_ : frameEnd - wpos_;
    const TLzxResult r =
        block_ == TBlock::Uncompressed ? CopyRaw(wpos_ + run) : DecodeRun(wpos_ + run);
    if (r != TLzxResult::Ok) return r;
    blockLeft_ -= run;
  }
  if (block_ == TBlock::Uncompressed) {
    // If the raw block ends with the frame, its padding byte is consumed now, or in the next call
    // when it has not arrived yet.
    if (blockLeft_ == 0 && rawOdd_) {
      rawOdd_ = false;
      if (in_.Pos < in_.Size)
        ++in_.Pos;
      else
        padPending_ = true;
    }
  } else {
    in_.AlignWord(false);
    // A stream may end a word short of its last bits; more is damage.
    if (in_.BytePos() > in_.Size + 2) return Fail(TLzxResult::Truncated, "packed data end");
    if (in_.BytePos() > in_.Size) in_.SeekByte(in_.Size);
  }
  const size_t used = in_.Pos > in_.Size ? in_.Size : in_.BytePos();
  carryLen_ = in_.Size - used;
  if (carryLen_) std::memmove(carry_.data(), in_.In + used, carryLen_);
  // Keeps the parity of the stream offset at which the next buffer begins, for AlignWord.
  in_.StartOdd = unsigned(in_.StartOdd + used) & 1;

  uint8_t* out = window_.data() + frameStart_;
  if (translation_ != 0 && frames_ < kTranslatedFrames && OutSize > 10) {
    // Translation works on a copy because later matches refer to the untranslated bytes in the
    // window.
    std::memcpy(out_.data(), out, OutSize);
    out = out_.data();
    Translate(out, OutSize);
  }
  // Must follow Translate, which takes produced_ as the frame's starting offset.
  produced_ += OutSize;
  ++frames_;
  shortFrame_ = OutSize < kFrameSize;
  wpos_ = frameEnd & (windowSize_ - 1);
  if (!Sink.Write(out, OutSize)) return Fail(TLzxResult::WriteFailed, "output refused");
  return TLzxResult::Ok;
}
// Turns absolute E8 operands back into relative ones. With translation_ 12000000 and the E8 byte
// at offset 1000, operand 5000 becomes 4000 and -200 becomes 11999800; values outside the range
// stay as they are. No E8 in the last 10 bytes is considered, so the operand lies inside the
// frame.
void TLzxDecoder::Translate(uint8_t* Out, size_t Size) {
  uint8_t* p = Out;
  uint8_t* const end = Out + Size - 10;
  while (p < end) {
    p = static_cast<uint8_t*>(std::memchr(p, 0xE8, size_t(end - p)));
    if (!p) break;
    const int64_t at = int64_t(produced_) + (p - Out);
    const int32_t abs = int32_t(rtl::GetU32(p + 1));
    if (abs >= -at && abs < translation_) {
      const int64_t rel = abs >= 0 ? abs - at : int64_t(abs) + translation_;
      rtl::PutU32(p + 1, uint32_t(rel));
    }
    // Steps over the operand too, so an E8 byte within it is not taken for another instruction.
    p += 5;
  }
}
