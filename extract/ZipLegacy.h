// The legacy methods of the ZIP entry decoder: shrink (1), reduce (2-5,
// factors 1-4) and implode (6), over the entry's packed input (decrypted
// when the entry is) and the run's output sink.
//
// Reduce and implode stop at the entry's uncompressed size (central
// header); shrink at the end of the packed data. Implode takes its window
// size and tree count from general purpose flag bits 1 and 2.
#pragma once

#include <cstdint>
#include <memory>

#include "decode/Source.h"
#include "extract/UnBase.h"

class TShrink;
class TReduce;
class TImplode;

class TZipLegacy {
 public:
  TZipLegacy();
  ~TZipLegacy();

  static bool Handles(uint16_t Method) { return Method >= 1 && Method <= 6; }

  struct TResult {
    TEntryOutcome Outcome;  // eoOk when the stream decoded whole
    int Message;            // the id to show, 0 when none is shown
  };
  // REQUIRES: Handles(Method). Decoders are made on first use.
  TResult Decode(uint16_t Method, uint16_t Flags, uint32_t Unpacked, TDecodeSource& Source,
                 TDecodeSink& Sink);

 private:
  std::unique_ptr<TShrink> shrink_;
  std::unique_ptr<TReduce> reduce_;
  std::unique_ptr<TImplode> implode_;
};
