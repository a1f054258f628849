#include "extract/ZipLegacy.h"

#include "archive/ArcMessages.h"
#include "decode/Implode.h"
#include "decode/Reduce.h"
#include "decode/Shrink.h"

namespace {

using TResult = TZipLegacy::TResult;
constexpr TResult kOk = {TEntryOutcome::eoOk, 0};
constexpr TResult kWrite = {TEntryOutcome::eoWriteError, msgWriteError};
// The packed data ran out before the uncompressed size: no box, the CRC
// check that follows tells it.
constexpr TResult kShort = {TEntryOutcome::eoUnexpectedEnd, 0};

TResult Damaged(int Id) { return {TEntryOutcome::eoDataError, Id}; }

TResult FromShrink(TShrinkResult R) {
  switch (R) {
    case TShrinkResult::Ok: return kOk;
    case TShrinkResult::NoFirstCode:
    case TShrinkResult::BadControl: return Damaged(msgBadBlock);
    case TShrinkResult::BadCode: return Damaged(msgInvalidCode);
    case TShrinkResult::StackOverflow: return Damaged(msgStackOverflow);
    case TShrinkResult::WriteFailed: return kWrite;
  }
  return Damaged(msgBadBlock);
}

TResult FromReduce(TReduceResult R) {
  switch (R) {
    case TReduceResult::Ok: return kOk;
    case TReduceResult::BadFollowers: return Damaged(msgBadBlock);
    case TReduceResult::Truncated: return kShort;
    case TReduceResult::WriteFailed: return kWrite;
  }
  return Damaged(msgBadBlock);
}

TResult FromImplode(TImplodeResult R) {
  switch (R) {
    case TImplodeResult::Ok: return kOk;
    case TImplodeResult::BadTree: return Damaged(msgAmbiguousTree);
    case TImplodeResult::Truncated: return kShort;
    case TImplodeResult::WriteFailed: return kWrite;
  }
  return Damaged(msgAmbiguousTree);
}

template <class T>
T& Made(std::unique_ptr<T>& P) {
  if (!P) P = std::make_unique<T>();
  return *P;
}

}  // namespace

TZipLegacy::TZipLegacy() = default;
TZipLegacy::~TZipLegacy() = default;

TResult TZipLegacy::Decode(uint16_t Method, uint16_t Flags, uint32_t Unpacked,
                           TDecodeSource& Source, TDecodeSink& Sink) {
  if (Method == 1) return FromShrink(Made(shrink_).Decode(Source, Sink));
  if (Method == 6) return FromImplode(Made(implode_).Decode(Flags, Unpacked, Source, Sink));
  return FromReduce(Made(reduce_).Decode(Method - 1u, Unpacked, Source, Sink));
}
