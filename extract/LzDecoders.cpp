#include "extract/LzDecoders.h"

namespace {

template <class T>
T& Made(std::unique_ptr<T>& P) {
  if (!P) P = std::make_unique<T>();
  return *P;
}

bool IsBlock(TLzMethod M) {
  return M == TLzMethod::ArjBlock || M == TLzMethod::Lh4 || M == TLzMethod::Lh5 ||
         M == TLzMethod::ZooBlock;
}

}  // namespace

TUnLzBase::TUnLzBase(TComponent* AOwner, const TExtractTraits& Traits) : TUnBase(AOwner, Traits) {}

TUnLzBase::~TUnLzBase() = default;

void TUnLzBase::FreeDecoders() {
  block_.reset();
  fast_.reset();
  lh1_.reset();
  lzw_.reset();
}

void TUnLzBase::RunWithDecoders(const std::function<void()>& Walk) {
  RunFrame([this, &Walk] {
    try {
      Walk();
    } catch (...) {
      FreeDecoders();
      throw;
    }
    FreeDecoders();
  });
}

int TUnLzBase::DecodeLz(TLzMethod Method, TPackedInput& In, uint64_t Size) {
  TDecodeSink& out = OutputSink();
  TLzResult r = TLzResult::BadData;
  switch (Method) {
    case TLzMethod::ArjBlock: r = Made(block_).Decode(kArjBlockParams, In, out, Size); break;
    case TLzMethod::Lh4: r = Made(block_).Decode(kLh4BlockParams, In, out, Size); break;
    case TLzMethod::Lh5: r = Made(block_).Decode(kLh5BlockParams, In, out, Size); break;
    case TLzMethod::ZooBlock: r = Made(block_).Decode(kZooBlockParams, In, out, Size); break;
    case TLzMethod::ArjFast: r = Made(fast_).Decode(In, out, Size); break;
    case TLzMethod::Lh1: r = Made(lh1_).Decode(In, out, Size); break;
    case TLzMethod::ZooLzw:
      switch (Made(lzw_).Decode(kLzwZoo, In, out)) {
        case TLzwResult::Ok: r = TLzResult::Ok; break;
        case TLzwResult::Truncated: r = TLzResult::Truncated; break;
        case TLzwResult::WriteFailed: r = TLzResult::WriteFailed; break;
        default: r = TLzResult::BadData; break;
      }
      break;
  }
  Progress(false, In.Total(), In.HandedOut());
  switch (r) {
    case TLzResult::Ok: return 0;
    case TLzResult::Truncated: SetOutcome(TEntryOutcome::eoUnexpectedEnd); return 0;
    case TLzResult::BadData:
      SetOutcome(TEntryOutcome::eoDataError);
      return IsBlock(Method) ? msgBadHuffmanCode : 0;
    case TLzResult::WriteFailed: SetOutcome(TEntryOutcome::eoWriteError); return msgWriteError;
  }
  return 0;
}
