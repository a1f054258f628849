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
