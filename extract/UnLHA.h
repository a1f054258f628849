// TUnLHA: extraction of LHA/LZH archives (ArcType atLHA, atLhaExe, atLZH,
// atLzhExe) with level-0, level-1 and level-2 headers. Methods -lh0-
// (stored), -lh1- (adaptive Huffman), -lh4- and -lh5- (the static-Huffman
// block decoder); CRC-16 per entry. Header layout and reader:
// archive/HeadersLzh.h.
//
// Contracts of a run (Extract):
//  1. The walk starts at ArcStart and ends at a header size of 0, at a
//     header that cannot be read, or with 25108 at a header size below 22
//     or a level above 2; a next header must lie after the current one.
//  2. The method is the whole 5-byte id. Any other id is refused before the
//     output is created: 25200, then 25117, OnEnd with CRC_PASS false, and
//     no file. A "-lhd-" folder entry creates its folder when stored
//     folders are used and is passed over otherwise.
//  3. An output that cannot be created is reported (25134) and only that
//     entry is dropped. Decoding failures end the entry silently; the CRC
//     check that follows reports it.
//  4. RecNum is 1 + the entries extracted so far. File dates are not set.
//  5. Running out of memory is reported as 25153 and ends the run; every
//     other exception leaves Extract after its OnError.
#pragma once

#include "extract/LzDecoders.h"

struct TLzhRead;

class TUnLHA : public TUnLzBase {
 public:
  explicit TUnLHA(TComponent* AOwner = nullptr);
  ~TUnLHA() override;
  const char* ClassName() const override { return "TUnLHA"; }

 protected:
  void DoExtract() override;

 private:
  void Walk();
  void Entry(const TLzhRead& R);
};
