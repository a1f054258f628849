// The run-length coding of ARC (types 3, 4, 6, 7 and 8, after their other
// decoding): a sink that expands it and hands the result on.
//
// Format notes. The byte 0x90 introduces a repeat: 0x90 n (n > 0) stands
// for the byte before it n times in all (n - 1 more times); 0x90 0 stands
// for 0x90 itself, which does not change the byte a later repeat copies.
// At the start of an entry that byte is 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/OutBuffer.h"
#include "decode/Source.h"

class TRle90Sink : public TDecodeSink {
 public:
  // Begins an entry whose expanded bytes go to Next.
  void Start(TDecodeSink& Next) {
    out_.Start(Next);
    pending_ = false;
    last_ = 0;
  }
  bool Write(const uint8_t* Data, size_t Size) override;
  // Hands on what is buffered; false when Next refused bytes (now or before).
  bool Finish() { return out_.Flush(); }

 private:
  TOutBuffer out_;
  bool pending_ = false;  // a 0x90 came and waits for its count
  uint8_t last_ = 0;
};
