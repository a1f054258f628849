// A byte buffer in front of a TDecodeSink, for decoders that produce their
// output a byte or a short string at a time (LZW, squeeze, run-length).
//
// Invariants:
//  1. buf_ <= pos_ <= end_; [buf_, pos_) has not yet reached the sink.
//  2. Once the sink refused a piece, Failed() is true and every later
//     write is dropped (Put/Room return false).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/Source.h"

class TOutBuffer {
 public:
  static constexpr size_t kSize = 32768;

  TOutBuffer() : buf_(new uint8_t[kSize]) {}

  // Begins a stream into Sink (nothing of an earlier stream is kept).
  void Start(TDecodeSink& Sink) {
    sink_ = &Sink;
    pos_ = buf_.get();
    failed_ = false;
  }
  // Appends one byte; false once the sink refused.
  bool Put(uint8_t B) {
    if (pos_ == buf_.get() + kSize && !Flush()) return false;
    *pos_++ = B;
    return true;
  }
  // A place for N (<= kSize) contiguous bytes, to be committed by Commit(N);
  // null once the sink refused.
  uint8_t* Room(size_t N) {
    if (size_t(buf_.get() + kSize - pos_) < N && !Flush()) return nullptr;
    return pos_;
  }
  void Commit(size_t N) { pos_ += N; }
  // Hands the buffered bytes to the sink; false when it refused them (then
  // or earlier).
  bool Flush() {
    if (failed_) return false;
    const size_t n = size_t(pos_ - buf_.get());
    pos_ = buf_.get();
    if (n && !sink_->Write(buf_.get(), n)) failed_ = true;
    return !failed_;
  }
  bool Failed() const { return failed_; }

 private:
  std::unique_ptr<uint8_t[]> buf_;
  uint8_t* pos_ = nullptr;
  TDecodeSink* sink_ = nullptr;
  bool failed_ = false;
};

// The packed bytes of a stream one at a time, over a TDecodeSource.
class TByteIn {
 public:
  void Start(TDecodeSource& Source) {
    src_ = &Source;
    in_ = end_ = nullptr;
    done_ = false;
    used_ = 0;
  }
  // The next byte, or -1 once the packed data are exhausted.
  int Next() {
    if (in_ == end_ && !Refill()) return -1;
    ++used_;
    return *in_++;
  }
  // Packed bytes taken so far.
  uint64_t Used() const { return used_; }

 private:
  bool Refill() {
    if (done_) return false;
    const uint8_t* p = nullptr;
    size_t n = src_->Pull(p);
    if (n == 0) {
      done_ = true;
      return false;
    }
    in_ = p;
    end_ = p + n;
    return true;
  }
  TDecodeSource* src_ = nullptr;
  const uint8_t* in_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool done_ = false;
  uint64_t used_ = 0;
};

// Bits least significant first over a TDecodeSource (ZIP shrink, reduce and
// implode): a read of N bits returns them with the first bit read as bit 0.
class TLsbBits {
 public:
  void Start(TDecodeSource& Source) {
    in_.Start(Source);
    buf_ = 0;
    count_ = 0;
  }
  // N (1..24) bits, or -1 when the packed data end first (the bits of the
  // incomplete read are lost).
  int32_t Read(unsigned N) {
    if (count_ < N && !Fill(N)) return -1;
    const int32_t v = int32_t(buf_ & ((uint32_t(1) << N) - 1));
    buf_ >>= N;
    count_ -= N;
    return v;
  }
  uint64_t Used() const { return in_.Used(); }

  // The next N (1..24) bits without taking them, for table lookups; true
  // when all N are there (near the end of the data fewer may be).
  bool Peek(unsigned N, uint32_t& Bits) {
    if (count_ < N) {
      while (count_ <= 56) {
        const int b = in_.Next();
        if (b < 0) break;
        buf_ |= uint64_t(b) << count_;
        count_ += 8;
      }
      if (count_ < N) return false;
    }
    Bits = uint32_t(buf_ & ((uint32_t(1) << N) - 1));
    return true;
  }
  // Takes N bits a Peek of at least N returned.
  void Skip(unsigned N) {
    buf_ >>= N;
    count_ -= N;
  }

 private:
  bool Fill(unsigned N) {
    while (count_ <= 56) {
      const int b = in_.Next();
      if (b < 0) break;
      buf_ |= uint64_t(b) << count_;
      count_ += 8;
    }
    if (count_ >= N) return true;
    buf_ = 0;
    count_ = 0;
    return false;
  }
  TByteIn in_;
  uint64_t buf_ = 0;
  unsigned count_ = 0;
};
