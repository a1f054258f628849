// TUnCAB: extracts the files of a cabinet, and of the cabinets after it in a
// set, whose output paths match FileSpec and that the host accepts. Folders
// stored without compression and MSZIP folders are unpacked; folders of any
// other type (Quantum, LZX) are skipped without output and without message.
//
// Cabinet layout (all integers little-endian). A cabinet is a header, the
// folder records, the file records, then the data blocks (extract/Mszip.h).
//
// CFHEADER — 36 bytes, then the optional parts in this order:
//   Offset  Size  Field
//   0       4     "MSCF"
//   8       4     size of this cabinet file
//   16      4     offset of the first file record
//   24      1     format minor version (3)
//   25      1     format major version (1)
//   26      2     number of folder records
//   28      2     number of file records in this cabinet
//   30      2     flags: 1 previous cabinet named, 2 next cabinet named,
//                 4 reserve sizes present
//   32      2     set id, the same in every cabinet of a set
//   34      2     number of this cabinet in the set
//   36      2     header reserve size r           (flag 4)
//   38      1     per-folder reserve size         (flag 4)
//   39      1     per-data-block reserve size     (flag 4)
//   40      r     header reserve                  (flag 4)
//   next          previous cabinet name, disk name (flag 1), each NUL-ended
//   next          next cabinet name, disk name     (flag 2), each NUL-ended
// Names are at most 255 bytes; a missing disk name counts as "0".
//
// CFFOLDER — 8 bytes, then the per-folder reserve:
//   0       4     file position of the folder's first data block
//   4       2     number of data blocks of the folder in this cabinet
//   6       2     compression type: low 4 bits 0 none, 1 MSZIP, 2 Quantum,
//                 3 LZX; the high byte the Quantum / LZX window
//
// CFFILE — 16 bytes, then the NUL-ended name (at most 255 bytes):
//   0       4     uncompressed size
//   4       4     offset of the file's first byte in its folder's
//                 uncompressed data
//   8       2     folder index; 0xFFFD continued from the previous cabinet
//                 (first folder), 0xFFFE continued into the next cabinet
//                 (last folder), 0xFFFF both (first folder)
//   10      2     DOS date    } read as one 32-bit value and turned into a
//   12      2     DOS time    } DOS date-time with SwapWords
//   14      2     DOS attributes
//
// Sets: the last folder of a cabinet may go on as the first folder of the
// next one; its uncompressed offsets then count from the folder's start in
// the earlier cabinet, and its last data block may be split across the two
// (extract/Mszip.h). A file continued across the boundary is written as one
// whole file, its output staying open while the next cabinet is opened.
//
// Contracts of a run (Extract):
//  1. Every file belongs to the folder its record names; the files of a
//     folder are written in the order of their offsets, each from exactly
//     its own bytes (a 0-byte file takes none).
//  2. A selected file of a decoded folder gets exactly one OnEnd, after its
//     output was dated, closed and given its attributes; CRC_PASS is false
//     when it got fewer bytes than its size or a data block it drew from
//     failed its checksum (that case also reports 25117 first).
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
