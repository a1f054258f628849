// TUnTAR: extracts the regular entries of a TAR archive whose output paths
// match FileSpec and that the host accepts, and recreates folder entries as
// folders. TAR data is stored as it stands, so extraction copies bytes (no
// checksum). Header layout: archive/HeadersTar.h.
//
// Contracts of a run (Extract):
//  1. The walk starts at the file's first block and ends at a header that
//     cannot be read whole or whose name is empty.
//  2. Only regular entries (type NUL, "0", "7") become files. A hard link
//     ("1") is written as a copy of the earlier regular entry it names, or
//     skipped with 26900 when the archive held none before it. pax headers
//     ("x") and GNU long names ("L", "K") name the entry after them and are
//     no entries themselves; global pax headers ("g"), volume labels and
//     every other kind are skipped by their size.
//  3. An extracted entry gets one OnEnd, after its output was dated and
//     closed. CRC_PASS is false, with 25114 reported first, when the copy
//     failed (disk full) or the archive ended before the entry's data did.
//  4. A FileSpec without "*" extracts at most one entry.
//  5. Argument, type and open errors, and an output that cannot be created
//     (25134), leave Extract as E_RAISE after OnDeactivate; running out of
//     memory is reported as 25153 and ends the run quietly.
#pragma once

#include "extract/UnBase.h"

class TUnTAR : public TUnBase {
 public:
  explicit TUnTAR(TComponent* AOwner = nullptr);
  const char* ClassName() const override { return "TUnTAR"; }

 protected:
  void DoExtract() override;

 private:
  friend class TTarRun;
};
