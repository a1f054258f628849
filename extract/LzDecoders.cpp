/*
 * Decodes one entry with the decoder its method needs, making that decoder on first use and
 * reusing it for later entries. RunWithDecoders has to enclose the walk that calls DecodeLz: its
 * frame supplies the output sink, and it frees the decoders at the end.
 */
#include "extract/LzDecoders.h"

#include "extract/DecodeResults.h"

namespace {

template <class T>
T& Made(std::unique_ptr<T>& P) {
  if (!P) P = std::make_unique<T>();
  return *P;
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
      // Freed here too, then thrown on, so that RunFrame still gets to handle the failure.
      FreeDecoders();
      throw;
    }
    FreeDecoders();
  });
}

int TUnLzBase::DecodeLz(TLzMethod Method, TPackedInput& In, uint64_t Size) {
  TDecodeSink& out = OutputSink();
  TLzResult r = TLzResult::Ok;
  switch (Method) {
    case TLzMethod::ArjBlock: r = Made(block_).Decode(kArjBlockParams, In, out, Size); break;
    case TLzMethod::Lh4: r = Made(block_).Decode(kLh4BlockParams, In, out, Size); break;
    case TLzMethod::Lh5: r = Made(block_).Decode(kLh5BlockParams, In, out, Size); break;
    case TLzMethod::ZooBlock: r = Made(block_).Decode(kZooBlockParams, In, out, Size); break;
    case TLzMethod::ArjFast: r = Made(fast_).Decode(In, out, Size); break;
    case TLzMethod::Lh1: r = Made(lh1_).Decode(In, out, Size); break;
    case TLzMethod::ZooLzw: {
      // A damaged string chain is left to the CRC check, like a cut stream.
      const TLzwResult l = Made(lzw_).Decode(kLzwZoo, In, out);
      r = l == TLzwResult::WriteFailed ? TLzResult::WriteFailed
          : l == TLzwResult::Ok        ? TLzResult::Ok
                                       : TLzResult::Truncated;
      // SetOutcome keeps the first failure of an entry, so eoDataError is not replaced by the
      // outcome derived from Truncated below.
      if (l == TLzwResult::BadString) SetOutcome(TEntryOutcome::eoDataError);
      break;
    }
  }
  Progress(false, In.Total(), In.HandedOut());
  SetOutcome(LzOutcome(r));
  return LzMessage(r);
}
