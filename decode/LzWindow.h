// What the LZ77 decoders of the ARJ, LHA and ZOO families share: a most
// significant bit first reader over a TDecodeSource, the history window that
// doubles as the output buffer, and their closed result.
//
// Bit reader. The packed bytes are taken most significant bit first into a
// 64-bit register whose valid bits are left-aligned. Past the end of the
// packed data the register fills with zero bits, as the formats expect of a
// final partial byte; consuming any of those padding bits means the stream
// was cut short (Overrun), and the decoders then stop with Truncated, so a
// damaged stream never produces output beyond what its packed bytes can
// carry.
//
// Window. Decoded bytes are written to a linear buffer after HistSize bytes
// of history; a back-reference of distance d (1..HistSize) reads at
// Pos - d. When the buffer fills, the new bytes go to the sink and the last
// HistSize bytes move to the front. Matches may be copied 8 bytes at a time:
// the buffer keeps kSlack spare bytes behind its end for that.
//
// Invariants:
//  1. kHistSize <= pos_ <= limit_ + kMaxMatch, and the buffer extends
//     kSlack bytes past limit_ + kMaxMatch: no copy of at most kMaxMatch
//     bytes started below limit_ leaves it.
//  2. Every byte of [flushed_, pos_) has not yet gone to the sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "decode/Source.h"

// Results of the ARJ, LHA and ZOO decoders.
enum class TLzResult : uint8_t {
  Ok,           // the requested output was produced (or the stream's end code came)
  BadData,      // a code table or code the format cannot hold
  Truncated,    // the packed data ended while the stream went on
  WriteFailed,  // the sink refused a piece
};

class TMsbBits {
 public:
  void Reset(TDecodeSource& Source) {
    src_ = &Source;
    in_ = end_ = nullptr;
    bits_ = 0;
    count_ = 0;
    pad_ = 0;
    done_ = false;
  }
  // At least 57 bits are in the register after Fill (padding included).
  void Fill() {
    if (count_ > 56) return;
    if (end_ - in_ >= 8) {
      uint64_t v = 0;
      for (int i = 0; i < 8; ++i) v = v << 8 | in_[i];
      bits_ |= v >> count_;
      const unsigned n = (63 - count_) >> 3;
      in_ += n;
      count_ += n * 8;
      return;
    }
    FillSlow();
  }
  // REQUIRES: 1 <= N <= count_.
  uint32_t Peek(unsigned N) const { return uint32_t(bits_ >> (64 - N)); }
  uint32_t Peek16() const { return uint32_t(bits_ >> 48); }
  void Skip(unsigned N) {
    bits_ <<= N;
    count_ -= N;
  }
  uint32_t Take(unsigned N) {
    if (N == 0) return 0;
    uint32_t v = Peek(N);
    Skip(N);
    return v;
  }
  unsigned Count() const { return count_; }
  // Padding bits beyond the packed data were consumed.
  bool Overrun() const { return pad_ > count_; }

 private:
  void FillSlow() {
    while (count_ <= 56) {
      if (in_ == end_) {
        if (!done_) {
          const uint8_t* p = nullptr;
          size_t n = src_->Pull(p);
          if (n != 0) {
            in_ = p;
            end_ = p + n;
            continue;
          }
          done_ = true;
          // Bits beyond the valid ones must be zero from here on.
          bits_ &= count_ == 0 ? 0 : ~uint64_t(0) << (64 - count_);
        }
        count_ += 8;
        pad_ += 8;
        continue;
      }
      bits_ |= uint64_t(*in_++) << (56 - count_);
      count_ += 8;
    }
  }

  TDecodeSource* src_ = nullptr;
  const uint8_t* in_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t bits_ = 0;   // valid bits left-aligned
  unsigned count_ = 0;  // valid bits (padding included)
  unsigned pad_ = 0;    // zero bits appended after the end, capped by use
  bool done_ = false;
};

class TLzWindow {
 public:
  static constexpr size_t kMaxHist = 65536;
  static constexpr size_t kChunk = 262144;
  static constexpr size_t kMaxMatch = 264;
  static constexpr size_t kSlack = 16;

  TLzWindow() : buf_(new uint8_t[kMaxHist + kChunk + kMaxMatch + kSlack]) {}

  // Starts an entry: HistSize (<= kMaxHist) bytes of history, all Fill.
  void Reset(TDecodeSink& Sink, size_t HistSize, uint8_t Fill = 0) {
    sink_ = &Sink;
    hist_ = HistSize;
    std::memset(buf_.get(), Fill, HistSize);
    pos_ = flushed_ = HistSize;
    limit_ = HistSize + kChunk;
    failed_ = false;
    written_ = 0;
  }
  uint8_t* Base() { return buf_.get(); }
  // Hands the bytes not yet written to the sink. False once the sink failed.
  bool Flush() {
    if (failed_) return false;
    if (pos_ > flushed_) {
      if (!sink_->Write(buf_.get() + flushed_, pos_ - flushed_)) {
        failed_ = true;
        return false;
      }
      written_ += pos_ - flushed_;
    }
    flushed_ = pos_;
    return !failed_;
  }
  // Flushes and keeps the last HistSize bytes as history at the front.
  bool Slide() {
    if (!Flush()) return false;
    std::memmove(buf_.get(), buf_.get() + pos_ - hist_, hist_);
    pos_ = flushed_ = hist_;
    return true;
  }
  bool Failed() const { return failed_; }
  // Bytes the sink took since Reset.
  uint64_t Written() const { return written_; }

  // Copies Len bytes from Dist bytes back. REQUIRES: 1 <= Dist <= HistSize,
  // Len <= kMaxMatch, pos_ < limit_.
  static void Copy(uint8_t* Out, size_t Dist, size_t Len) {
    // A short distance repeats a period of Dist bytes: once one period is
    // copied, the same bytes stand twice as far back, so the distance can
    // double until words can be moved.
    while (Dist < 8) {
      const size_t n = Dist < Len ? Dist : Len;
      const uint8_t* period = Out - Dist;
      for (size_t i = 0; i < n; ++i) Out[i] = period[i];
      Out += n;
      Len -= n;
      if (Len == 0) return;
      Dist += Dist;
    }
    // Whole words; the last one may write up to 7 bytes past Len.
    const uint8_t* from = Out - Dist;
    for (size_t i = 0; i < Len; i += 8) std::memcpy(Out + i, from + i, 8);
  }

  // The decoders' loop steps, on the write position they keep in a local.
  // A match of Len bytes (cut to the Left bytes still wanted) from Dist
  // back. REQUIRES: At < limit_, 1 <= Dist <= HistSize, Len <= kMaxMatch.
  void Match(size_t& At, size_t Dist, size_t Len, uint64_t& Left) {
    if (Len > Left) Len = size_t(Left);
    Copy(buf_.get() + At, Dist, Len);
    At += Len;
    Left -= Len;
  }
  // Slides when At reached the limit; false when the sink refused.
  bool Room(size_t& At) {
    if (At < limit_) return true;
    pos_ = At;
    const bool ok = Slide();
    At = pos_;
    return ok;
  }
  // Hands the rest to the sink and gives the decoder's result: WriteFailed,
  // Failure when it is not Ok, Truncated when the reader consumed padding.
  TLzResult Finish(size_t At, const TMsbBits& In, TLzResult Failure = TLzResult::Ok) {
    pos_ = At;
    Flush();
    if (failed_) return TLzResult::WriteFailed;
    if (Failure != TLzResult::Ok) return Failure;
    return In.Overrun() ? TLzResult::Truncated : TLzResult::Ok;
  }

  size_t pos_ = 0;      // next byte to write
  size_t flushed_ = 0;  // first byte not yet handed to the sink
  size_t limit_ = 0;    // Slide once pos_ reaches it

 private:
  std::unique_ptr<uint8_t[]> buf_;
  TDecodeSink* sink_ = nullptr;
  size_t hist_ = 0;
  bool failed_ = false;
  uint64_t written_ = 0;
};
