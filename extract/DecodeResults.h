// Where the results of the decoders in decode/ and the exceptions that the
// run's guards catch become the system's message ids and the entries'
// outcomes. Decoders know nothing of either (see decode/Source.h); the
// extractors call these at their boundary and report, show or raise the id.
//
// Adding a decoder: one mapping per result enum, FooMessage(result, ...) ->
// message id (0 for Ok) and, when the entry's outcome needs more than "the
// data are damaged", FooOutcome(result). Keep each decoder's functions under
// a heading of their own, here and in DecodeResults.cpp.
#pragma once

#include <cstdint>

#include "decode/Crunch.h"
#include "decode/Implode.h"
#include "decode/Inflate.h"
#include "decode/LzWindow.h"
#include "decode/Lzw.h"
#include "decode/Lzx.h"
#include "decode/Reduce.h"
#include "decode/Shrink.h"
#include "decode/Squeeze.h"

// The closed list of per-entry outcomes, valid inside OnEnd (TUnBase::Outcome).
enum class TEntryOutcome : uint8_t {
  eoOk,                 // decoded whole; the CRC matches (or the format has none)
  eoCrcError,           // decoded whole; the CRC differs
  eoUnsupportedMethod,  // a method this build does not decode; output empty
  eoDataError,          // the packed data are damaged (the decoder stopped)
  eoUnexpectedEnd,      // the packed data ended before the stream did
  eoCreateError,        // the output file could not be created
  eoWriteError,         // the output file could not be written (disk full)
  eoNotDecoded,         // the entry's header forbids decoding (multi-part,
                        // encrypted GZIP member)
  eoOutOfMemory,        // memory ran out while the entry was decoded
  eoSizeExceeded,       // the data decode to more than the entry declares
                        // (output cut at the declared size)
  eoFailed,             // an exception of no kind above ended the entry (one
                        // thrown by a host's event handler)
};
// "ok", "crc-failed", "unsupported-method", ... for front ends and tests.
const char* EntryOutcomeName(TEntryOutcome O);

// --- Inflate (ZIP method 8, GZIP members) ------------------------------------

// 0 for Ok and NoSpace; BadBlock 25109 "Bad block", IncompleteCodeSet 25116
// "Incomplete code set", BadLengths 25141 "Bad lengths". A refused piece or
// the end of the packed data inside a block is a decoding failure of that
// block: 25109 in a fixed block, 25116 in a dynamic one. Otherwise a refused
// piece (of a stored block, or of the output left after the final block) is
// 25114 "Error writing to file", and the end of the packed data 25109.
uint16_t InflateMessage(TInflateResult R, TInflateBlock Block);
// Ok -> eoOk, Truncated -> eoUnexpectedEnd, WriteFailed -> eoWriteError,
// every other failure -> eoDataError.
TEntryOutcome InflateOutcome(TInflateResult R);

// --- Cabinet data blocks (stored and MSZIP, TCabFolderDecoder) -------------

// 0 for Ok; a refused write is 25114 "Error writing to file" in any block;
// every other failure is InflateMessage's id, 25109 "Bad block" when that
// gives none.
uint16_t CabBlockMessage(TInflateResult R, TInflateBlock Block);

// --- The LZ77 decoders of ARJ, LHA and ZOO (TLzResult) ---------------------

// 0 for Ok and Truncated (the CRC check that follows tells a cut stream);
// BadData 25110 "Bad Huffman code" (a code table the format cannot hold);
// WriteFailed 25114 "Error writing to file".
uint16_t LzMessage(TLzResult R);
// Ok -> eoOk, Truncated -> eoUnexpectedEnd, WriteFailed -> eoWriteError,
// BadData -> eoDataError.
TEntryOutcome LzOutcome(TLzResult R);

// --- ZIP shrink, reduce and implode (extract/ZipLegacy) ----------------------

// The id shown in the entry decoder's box, 0 for none: shrink NoFirstCode
// and BadControl 25109 "Bad block", BadCode 25111 "Invalid code
// incountered", StackOverflow 25196 "Stack overflow"; a reduce follower
// count above 32 25109; an implode BadTree 25192 "Ambiguous Shannon-Fano
// decode tree encountered"; WriteFailed 25114 "Error writing to file".
// Truncated shows nothing (the CRC check that follows tells it).
uint16_t ShrinkMessage(TShrinkResult R);
uint16_t ReduceMessage(TReduceResult R);
uint16_t ImplodeMessage(TImplodeResult R);
// Ok -> eoOk, Truncated -> eoUnexpectedEnd, WriteFailed -> eoWriteError,
// every other failure -> eoDataError (the same for each of the three).
TEntryOutcome ShrinkOutcome(TShrinkResult R);
TEntryOutcome ReduceOutcome(TReduceResult R);
TEntryOutcome ImplodeOutcome(TImplodeResult R);

// --- ARC squeeze, old crunch, new crunch and squash (TUnARC) -----------------

// 0 for Ok and WriteFailed (the extractor reports 25114 itself); squeeze
// BadTree and Truncated 25118 "File contains invalid decode tree"; old
// crunch StackOverflow and LZW BadString 25196 "Stack overflow"; LZW
// BadBitCount 25113 "Incorrect number of bits".
uint16_t SqueezeMessage(TSqueezeResult R);
uint16_t CrunchMessage(TCrunchResult R);
uint16_t LzwMessage(TLzwResult R);
TEntryOutcome SqueezeOutcome(TSqueezeResult R);
TEntryOutcome CrunchOutcome(TCrunchResult R);
TEntryOutcome LzwOutcome(TLzwResult R);

// --- LZX (cabinet folders of type 3, TLzxDecoder) ---------------------------

// 0 for Ok; BadTree 25116 "Incomplete code set"; WriteFailed 25114 "Error
// writing to file"; every other failure (BadBlock, BadMatch, Truncated)
// 25109 "Bad block".
uint16_t LzxMessage(TLzxResult R);

// --- Exceptions caught by the run's guards ----------------------------------

// What the exception being handled stands for.
struct TCaughtFailure {
  TEntryOutcome Outcome;
  int Message;  // the id that tells it, 0 when none does
  bool Told;    // the host has been told already: an E_RAISE is raised after
                // its OnError or its information box, never before
};

// Classifies the exception being handled:
//  - E_RAISE by its id: 25114 -> eoWriteError, 25134 -> eoCreateError,
//    25153 -> eoOutOfMemory, any other id (a decoder's, a header's) ->
//    eoDataError; Told.
//  - std::bad_alloc -> eoOutOfMemory, 25153 "Out of memory";
//  - EWriteError (a runtime write error of the output) -> eoWriteError, 25114
//    "Error writing to file"; EReadError (of the archive) -> eoUnexpectedEnd,
//    25135 "Error reading file or unexpected end of file";
//  - anything else -> eoFailed, no message.
// REQUIRES: called inside a catch block (it rethrows the exception to look
// at it and returns normally).
TCaughtFailure CaughtFailure();
