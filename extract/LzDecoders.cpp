#include "extract/LzDecoders.h"

#include "extract/UnBase.h"

TLzDecoders::TLzDecoders() = default;
TLzDecoders::~TLzDecoders() = default;

namespace {

template <class T>
T& Made(std::unique_ptr<T>& P) {
  if (!P) P = std::make_unique<T>();
  return *P;
}

}  // namespace

TLzResult TLzDecoders::Decode(TLzMethod Method, TPackedInput& In, TDecodeSink& Sink,
                              uint64_t Size) {
  switch (Method) {
    case TLzMethod::ArjBlock: return Made(block_).Decode(kArjBlockParams, In, Sink, Size);
    case TLzMethod::Lh4: return Made(block_).Decode(kLh4BlockParams, In, Sink, Size);
    case TLzMethod::Lh5: return Made(block_).Decode(kLh5BlockParams, In, Sink, Size);
    case TLzMethod::ZooBlock: return Made(block_).Decode(kZooBlockParams, In, Sink, Size);
    case TLzMethod::ArjFast: return Made(fast_).Decode(In, Sink, Size);
    case TLzMethod::Lh1: return Made(lh1_).Decode(In, Sink, Size);
    case TLzMethod::ZooLzw: return Made(lzw_).Decode(In, Sink, Size);
  }
  return TLzResult::BadData;
}
