// TArkvue: the listing component. It enumerates the entries of an archive
// of any type detection produces, without extracting anything: for every
// entry that passes FileSpec it fills the current-entry properties and calls
// OnRead, and at the end it reports the totals through OnTotals.
//
// Use: assign ArchiveFile (which detects the type), set FileSpec and
// ShowBlankDirs, assign OnRead, call Activate.
//
// Contracts:
//  1. Activate is one whole run: OnActivate after a successful open, then per
//     listed entry OnReadBegin, OnRead(Offset, Filenum), OnReadEnd, then
//     OnTotals(NumFiles) once, and OnDeactivate on every exit after the
//     checks (also after a failed open). Filenum counts the listed entries
//     from 1; Offset is the 0-based position of the entry's header (ZIP: the
//     stored local-header offset; GZIP: 0).
//  2. A failure is reported through OnError first and makes Activate return
//     false; the current-entry properties then hold the last listed entry.
//     Reports that do not stop the run (a bad cabinet header, an empty
//     cabinet read, a missing next volume looked for again) leave it true.
//  3. The run holds the process's archive run (AwkMain.h): an event handler
//     must not assign ArchiveFile or start another run (EArchiveBusy).
//  4. Every walk ends: a header whose links or sizes would not advance the
//     position ends it, and every length read from a header is checked
//     against the bytes the file holds before it is used.
//  5. FileComment is valid only inside OnRead; ArchiveComment from the start
//     of the walk until OnTotals has returned. After the run the totals are
//     in PackedSize, UnpackedSize and Ratio.
//  6. A walk that stops at a header cut short by the end of the file fails
//     with 25135, one that stops at a damaged header with its id (25108,
//     or 25136 for a TAR checksum); BrokenHeaderAt() then gives the
//     header's position, and the entries before it have been listed.
//     Families whose format cannot tell a cut header from the end (BH)
//     end there as before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/AwkMain.h"

class TListWalk;

// Every type the listing reads, in the order of its table (each family's
// types together); Activate refuses the others. For front ends and fuzz
// targets that go through the families.
const std::vector<TArcType>& ListedTypes();

class TArkvue : public TZipCommon {
 public:
  explicit TArkvue(TComponent* AOwner = nullptr);
  const char* ClassName() const override { return "TArkvue"; }

  using TZipCommon::ArcType;
  using TZipCommon::FileSpec;
  using TZipCommon::SetArcType;
  using TZipCommon::SetFileSpec;
  using TZipCommon::SetShowBlankDirs;
  using TZipCommon::SetZipCmntBufSize;
  using TZipCommon::ShowBlankDirs;
  using TZipCommon::ZipCmntBufSize;

  using TZipCommon::OnActivate;
  using TZipCommon::OnDeactivate;
  using TZipCommon::OnRead;
  using TZipCommon::OnReadBegin;
  using TZipCommon::OnReadEnd;
  using TZipCommon::OnTotals;

  // Runs the whole listing. True when it completed (or ArchiveFile is
  // empty, or the component is being loaded); false when it ended by an
  // error, already reported through OnError.
  //   REQUIRES: no other archive run in progress (EArchiveBusy).
  bool Activate();
  // 0-based position of the header at which the last run stopped because
  // it was cut short or damaged (contract 6); -1 otherwise.
  int64_t BrokenHeaderAt() const { return brokenAt_; }

 protected:
  // The walk state and the shared listing steps (ReadName, ReadComment,
  // listing an entry) work on this component's entry.
  friend class TListWalk;

 private:
  int64_t brokenAt_ = -1;
};
