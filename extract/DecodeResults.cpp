/*
 * Translates each decoder's result enum into two separate answers: a message id for the user,
 * where 0 means nothing to show, and an outcome for the entry. The two need not agree, since a
 * failure can have an outcome but no message. The mappings are plain functions without state and
 * can be called in any order. CaughtFailure does the same for exceptions, and has to run while one
 * is being handled.
 */
#include "extract/DecodeResults.h"

#include <new>

#include "archive/ArcMessages.h"
#include "archive/AwkMain.h"

// The switch has no default, so a value outside the list falls through to "?".
const char* EntryOutcomeName(TEntryOutcome O) {
  switch (O) {
    case TEntryOutcome::eoOk: return "ok";
    case TEntryOutcome::eoCrcError: return "crc-failed";
    case TEntryOutcome::eoUnsupportedMethod: return "unsupported-method";
    case TEntryOutcome::eoDataError: return "data-error";
    case TEntryOutcome::eoUnexpectedEnd: return "unexpected-end";
    case TEntryOutcome::eoCreateError: return "create-error";
    case TEntryOutcome::eoWriteError: return "write-error";
    case TEntryOutcome::eoNotDecoded: return "not-decoded";
    case TEntryOutcome::eoOutOfMemory: return "out-of-memory";
    case TEntryOutcome::eoSizeExceeded: return "size-exceeded";
    case TEntryOutcome::eoFailed: return "failed";
  }
  return "?";
}

// --- Inflate -----------------------------------------------------------------

uint16_t InflateMessage(TInflateResult R, TInflateBlock Block) {
  switch (R) {
    case TInflateResult::Ok:
    case TInflateResult::NoSpace: return 0;
    case TInflateResult::BadBlock: return msgBadBlock;
    case TInflateResult::IncompleteCodeSet: return msgIncompleteCodeSet;
    case TInflateResult::BadLengths: return msgBadLengths;
    case TInflateResult::WriteFailed:
      if (Block == TInflateBlock::Fixed) return msgBadBlock;
      if (Block == TInflateBlock::Dynamic) return msgIncompleteCodeSet;
      return msgWriteError;
    case TInflateResult::Truncated:
      return Block == TInflateBlock::Dynamic ? msgIncompleteCodeSet : msgBadBlock;
  }
  return 0;
}

TEntryOutcome InflateOutcome(TInflateResult R) {
  switch (R) {
    case TInflateResult::Ok: return TEntryOutcome::eoOk;
    case TInflateResult::Truncated: return TEntryOutcome::eoUnexpectedEnd;
    case TInflateResult::WriteFailed: return TEntryOutcome::eoWriteError;
    // This takes in NoSpace as well, which has no message in InflateMessage but still counts as a
    // data error here.
    default: return TEntryOutcome::eoDataError;
  }
}

// --- The LZ77 decoders of ARJ, LHA and ZOO -----------------------------------

uint16_t LzMessage(TLzResult R) {
  switch (R) {
    case TLzResult::Ok:
    // The entry is still marked: LzOutcome turns the same Truncated into eoUnexpectedEnd.
    case TLzResult::Truncated: return 0;
    case TLzResult::BadData: return msgBadHuffmanCode;
    case TLzResult::WriteFailed: return msgWriteError;
  }
  return 0;
}

TEntryOutcome LzOutcome(TLzResult R) {
  switch (R) {
    case TLzResult::Ok: return TEntryOutcome::eoOk;
    case TLzResult::Truncated: return TEntryOutcome::eoUnexpectedEnd;
    case TLzResult::BadData: return TEntryOutcome::eoDataError;
    case TLzResult::WriteFailed: return TEntryOutcome::eoWriteError;
  }
  return TEntryOutcome::eoDataError;
}

// --- Cabinet data blocks -----------------------------------------------------

uint16_t CabBlockMessage(TInflateResult R, TInflateBlock Block) {
  // WriteFailed is settled before InflateMessage is asked, because that would name a bad block or
  // an incomplete code set for a write refused in a fixed or dynamic block.
  if (R == TInflateResult::Ok) return 0;
  if (R == TInflateResult::WriteFailed) return msgWriteError;
  uint16_t id = InflateMessage(R, Block);
  // For NoSpace InflateMessage returns 0, which would read as success here, so a bad block is
  // reported instead.
  return id ? id : uint16_t(msgBadBlock);
}

// --- ZIP shrink, reduce and implode ------------------------------------------

namespace {

// The outcome every legacy result enum shares: its Ok, Truncated and
// WriteFailed, every other value a data error.
template <class R>
TEntryOutcome LegacyOutcome(R Result, R Truncated) {
  if (Result == R::Ok) return TEntryOutcome::eoOk;
  if (Result == R::WriteFailed) return TEntryOutcome::eoWriteError;
  if (Result == Truncated) return TEntryOutcome::eoUnexpectedEnd;
  return TEntryOutcome::eoDataError;
}

}  // namespace

uint16_t ShrinkMessage(TShrinkResult R) {
  switch (R) {
    case TShrinkResult::Ok: return 0;
    case TShrinkResult::NoFirstCode:
    case TShrinkResult::BadControl: return msgBadBlock;
    case TShrinkResult::BadCode: return msgInvalidCode;
    case TShrinkResult::StackOverflow: return msgStackOverflow;
    case TShrinkResult::WriteFailed: return msgWriteError;
  }
  // Reached only by a value outside the enum; it gets an id rather than 0, so it is not taken for
  // success.
  return msgBadBlock;
}

uint16_t ReduceMessage(TReduceResult R) {
  switch (R) {
    case TReduceResult::Ok:
    case TReduceResult::Truncated: return 0;
    case TReduceResult::BadFollowers: return msgBadBlock;
    case TReduceResult::WriteFailed: return msgWriteError;
  }
  return msgBadBlock;
}

uint16_t ImplodeMessage(TImplodeResult R) {
  switch (R) {
    case TImplodeResult::Ok:
    case TImplodeResult::Truncated: return 0;
    case TImplodeResult::BadTree: return msgAmbiguousTree;
    case TImplodeResult::WriteFailed: return msgWriteError;
  }
  return msgAmbiguousTree;
}

// Shrink has no result for a cut stream. Data that end between codes are Ok, and data without even
// a first code give NoFirstCode, which becomes eoDataError.
TEntryOutcome ShrinkOutcome(TShrinkResult R) { return LegacyOutcome(R, TShrinkResult::Ok); }
TEntryOutcome ReduceOutcome(TReduceResult R) { return LegacyOutcome(R, TReduceResult::Truncated); }
TEntryOutcome ImplodeOutcome(TImplodeResult R) {
  return LegacyOutcome(R, TImplodeResult::Truncated);
}

// --- ARC ---------------------------------------------------------------------

uint16_t SqueezeMessage(TSqueezeResult R) {
  // Truncated means that the data ended inside the stored tree, so it shares the id of a bad tree.
  // SqueezeOutcome still keeps the two apart, as eoUnexpectedEnd and eoDataError.
  return R == TSqueezeResult::BadTree || R == TSqueezeResult::Truncated ? msgBadDecodeTree : 0;
}

uint16_t CrunchMessage(TCrunchResult R) {
  return R == TCrunchResult::StackOverflow ? msgStackOverflow : 0;
}

uint16_t LzwMessage(TLzwResult R) {
  switch (R) {
    case TLzwResult::BadBitCount: return msgBitCount;
    case TLzwResult::BadString: return msgStackOverflow;
    // This covers Truncated and WriteFailed too, so a 0 from here does not mean that the entry
    // decoded well; LzwOutcome tells that.
    default: return 0;
  }
}

TEntryOutcome SqueezeOutcome(TSqueezeResult R) {
  return LegacyOutcome(R, TSqueezeResult::Truncated);
}
TEntryOutcome CrunchOutcome(TCrunchResult R) { return LegacyOutcome(R, TCrunchResult::Ok); }
TEntryOutcome LzwOutcome(TLzwResult R) { return LegacyOutcome(R, TLzwResult::Truncated); }

// --- LZX -----------------------------------------------------------------------

uint16_t LzxMessage(TLzxResult R) {
  switch (R) {
    case TLzxResult::Ok: return 0;
    case TLzxResult::BadTree: return msgIncompleteCodeSet;
    case TLzxResult::WriteFailed: return msgWriteError;
    case TLzxResult::BadBlock:
    case TLzxResult::BadMatch:
    // A cut stream has an id here, unlike in LzMessage, where Truncated gives 0.
    case TLzxResult::Truncated: return msgBadBlock;
  }
  return msgBadBlock;
}

// --- Exceptions ----------------------------------------------------------------

TCaughtFailure CaughtFailure() {
  try {
    // A bare throw raises the current exception again so that the handlers below can sort it by
    // type. With no exception being handled it would end the program through std::terminate.
    throw;
  } catch (const E_RAISE& e) {
    switch (e.Code()) {
      case msgWriteError: return {TEntryOutcome::eoWriteError, e.Code(), true};
      case msgOpenError: return {TEntryOutcome::eoCreateError, e.Code(), true};
      case msgOutOfMemory: return {TEntryOutcome::eoOutOfMemory, e.Code(), true};
      // The exception's own id is passed on even when the outcome is the general one: an E_RAISE
      // with msgBadBlock gives eoDataError together with msgBadBlock.
      default: return {TEntryOutcome::eoDataError, e.Code(), true};
    }
  } catch (const std::bad_alloc&) {
    // The same outcome and id as for an E_RAISE with msgOutOfMemory, but with Told false, so the
    // caller can see that the host has not heard of it yet.
    return {TEntryOutcome::eoOutOfMemory, msgOutOfMemory, false};
  } catch (const EWriteError&) {
    return {TEntryOutcome::eoWriteError, msgWriteError, false};
  } catch (const EReadError&) {
    // A failed read of the archive counts as packed data that ended early, not as damaged data.
    return {TEntryOutcome::eoUnexpectedEnd, msgReadError, false};
  } catch (...) {
    // Must stay the last handler, as it matches every type. Nothing is known about the exception,
    // so no id goes with it.
    return {TEntryOutcome::eoFailed, 0, false};
  }
}
