// What the ARJ, LHA and ZOO extractors share: the decoders of the three
// families, made when an entry first needs one and kept until the run ends
// (the block decoder's window and tables take about 350 KiB), and the step
// that runs one of them over an entry and turns its result into the entry's
// outcome.
#pragma once

#include <cstdint>
#include <memory>

#include "decode/ArjFast.h"
#include "decode/Lh1.h"
#include "decode/LzhBlock.h"
#include "decode/Lzw.h"
#include "extract/UnBase.h"

enum class TLzMethod : uint8_t {
  ArjBlock,  // ARJ methods 1-3
  ArjFast,   // ARJ method 4
  Lh1,       // LHA -lh1-
  Lh4,       // LHA -lh4-
  Lh5,       // LHA -lh5-
  ZooLzw,    // ZOO method 1
  ZooBlock,  // ZOO method 2
};

class TUnLzBase : public TUnBase {
 public:
  TUnLzBase(TComponent* AOwner, const TExtractTraits& Traits);
  ~TUnLzBase() override;

 protected:
  // Runs Walk inside the run frame; the decoders are freed when it ends,
  // however it ends.
  void RunWithDecoders(const std::function<void()>& Walk);

  // Decodes Size bytes with Method from In (positioned at the data) into the
  // output, sets the entry's outcome and tests progress once more. Returns
  // the message id of a failure that ends the entry: 25110 "Bad Huffman
  // code" for a block decoder's tables, 25114 "Error writing to file" for a
  // refused write; 0 otherwise (a cut stream or a damaged LZW chain is left
  // to the CRC check). ZOO method 1 runs the LZW decoder it shares with ARC
  // (decode/Lzw.h), which stops at the stream's end code rather than at Size. May throw
  // std::bad_alloc when a decoder cannot be made.
  int DecodeLz(TLzMethod Method, TPackedInput& In, uint64_t Size);

 private:
  void FreeDecoders();

  std::unique_ptr<TLzhBlockDecoder> block_;
  std::unique_ptr<TArjFastDecoder> fast_;
  std::unique_ptr<TLh1Decoder> lh1_;
  std::unique_ptr<TLzw> lzw_;
};
