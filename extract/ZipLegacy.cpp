/*
 * Routes an entry to one of three decoders, each kept for later entries, and turns its result into
 * an outcome and a message id.
 */
#include "extract/ZipLegacy.h"

#include "decode/Implode.h"
#include "decode/Reduce.h"
#include "decode/Shrink.h"
#include "extract/DecodeResults.h"

namespace {

using TResult = TZipLegacy::TResult;

template <class T>
T& Made(std::unique_ptr<T>& P) {
  if (!P) P = std::make_unique<T>();
  return *P;
}

}  // namespace

TZipLegacy::TZipLegacy() = default;
// Defined here because unique_ptr can delete only complete types, and the header merely declares
// the decoders.
TZipLegacy::~TZipLegacy() = default;

TResult TZipLegacy::Decode(uint16_t Method, uint16_t Flags, uint32_t Unpacked,
                           TDecodeSource& Source, TDecodeSink& Sink) {
  if (Method == 1) {
    const TShrinkResult r = Made(shrink_).Decode(Source, Sink);
    return {ShrinkOutcome(r), ShrinkMessage(r)};
  }
  if (Method == 6) {
    const TImplodeResult r = Made(implode_).Decode(Flags, Unpacked, Source, Sink);
    return {ImplodeOutcome(r), ImplodeMessage(r)};
  }
  // Methods 2 to 5 land here: method 4, say, passes factor 3.
  const TReduceResult r = Made(reduce_).Decode(Method - 1u, Unpacked, Source, Sink);
  return {ReduceOutcome(r), ReduceMessage(r)};
}
