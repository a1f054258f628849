// TUnCAB: extracts the files of a cabinet, and of the cabinets after it in a
// set, whose output paths match FileSpec and that the host accepts. Folders
// stored without compression and MSZIP folders are unpacked; folders of any
// other type (Quantum, LZX) are skipped without output and without message.
//
// Layouts: the header, folder and file records and the data blocks in
// archive/HeadersCab.h.
//
// Sets: the last folder of a cabinet may go on as the first folder of the
// next one; its uncompressed offsets then count from the folder's start in
// the earlier cabinet, and its last data block may be split across the two
// (archive/HeadersCab.h). A file continued across the boundary is written as
// one whole file, its output staying open while the next cabinet is opened.
//
// Contracts of a run (Extract):
//  1. Every file belongs to the folder its record names; the files of a
//     folder are written in the order of their offsets, each from exactly
//     its own bytes (a 0-byte file takes none).
//  2. A selected file of a decoded folder gets exactly one OnEnd, after its
//     output was dated, closed and given its attributes; CRC_PASS is false,
//     with 25117 reported first, when it got fewer bytes than its size or a
//     data block it drew from failed its checksum (a stored checksum of 0 is
//     not checked).
//  3. A file whose start lies in bytes already written to another file of
//     the same folder (overlapping records) is skipped with 26900.
//  4. The next cabinet's name is used by its file-name part only, in the
//     folder of the cabinet that names it; a cabinet already opened in this
//     run, or one with another set id, ends the run with 25904.
#pragma once

#include "extract/UnBase.h"

class TUnCAB : public TUnBase {
 public:
  explicit TUnCAB(TComponent* AOwner = nullptr);
  const char* ClassName() const override { return "TUnCAB"; }

  using TZipCommon::OnNextCabinet;

 protected:
  void DoExtract() override;

 private:
  friend class TCabRun;
};
