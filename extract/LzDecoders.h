// The decoders the ARJ, LHA and ZOO extractors run, made when an entry
// first needs one and kept for the rest of the run (the block decoder's
// window and tables take about 350 KiB; make one set per run).
#pragma once

#include <cstdint>
#include <memory>

#include "decode/ArjFast.h"
#include "decode/Lh1.h"
#include "decode/LzhBlock.h"
#include "decode/ZooLzw.h"

class TUnBase;
class TPackedInput;

enum class TLzMethod : uint8_t {
  ArjBlock,  // ARJ methods 1-3
  ArjFast,   // ARJ method 4
  Lh1,       // LHA -lh1-
  Lh4,       // LHA -lh4-
  Lh5,       // LHA -lh5-
  ZooLzw,    // ZOO method 1
  ZooBlock,  // ZOO method 2
};

class TLzDecoders {
 public:
  TLzDecoders();
  ~TLzDecoders();
  // Decodes one entry (or volume part) of Size bytes from In into Sink.
  // May throw std::bad_alloc when a decoder cannot be made.
  TLzResult Decode(TLzMethod Method, TPackedInput& In, TDecodeSink& Sink, uint64_t Size);

 private:
  std::unique_ptr<TLzhBlockDecoder> block_;
  std::unique_ptr<TArjFastDecoder> fast_;
  std::unique_ptr<TLh1Decoder> lh1_;
  std::unique_ptr<TZooLzwDecoder> lzw_;
};
