// TUnZOO: extraction of ZOO archives (ArcType atZOO). Methods 0 (stored),
// 1 (LZW) and 2 (the static-Huffman block decoder); CRC-16 per entry.
// Entries are written under their 8.3 short names straight into
// ExtractDir (no stored folders, no folder created); deleted entries are
// extracted like the others. Header layout: archive/HeadersZoo.h.
//
// Contracts of a run (Extract):
//  1. The archive header must be 34 bytes whose first-entry position and
//     its negation cancel (else 25135 / 25108, raised before OnActivate
//     and without OnDeactivate).
//  2. The walk follows the entries' next positions from the first one; an
//     entry whose tag is wrong raises 25108; a next position of 0 ends it,
//     and so does one that does not lie behind the current entry and
//     inside the file (an entry pointing at itself would walk forever).
//  3. A method other than 0, 1, 2 is reported (25200) and the entry
//     dropped before any output is created.
//  4. An output that was created always gets OnEnd: CRC_PASS false when
//     the CRC differs (25117) or decoding failed (25110 for the block
//     decoder's tables, 25114 for a short write).
//  5. E_RAISE leaves Extract after its OnError; file-system errors end the
//     run quietly.
#pragma once

#include "extract/LzDecoders.h"

struct TZooDirEntry;

class TUnZOO : public TUnLzBase {
 public:
  explicit TUnZOO(TComponent* AOwner = nullptr);
  ~TUnZOO() override;
  const char* ClassName() const override { return "TUnZOO"; }

 protected:
  void DoExtract() override;

 private:
  void Walk();
  void Entry(const TZooDirEntry& D);
};
