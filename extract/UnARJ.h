// TUnARJ: extraction of ARJ archives (ArcType atARJ, atArjExe), also inside
// self-extracting programs and across the volumes of a multi-volume set.
// Methods 0 (stored), 1-3 (the static-Huffman block decoder) and 4 (the
// fastest method); CRC-32 per entry. Header layout and reader:
// archive/HeadersArj.h.
//
// Contracts of a run (Extract):
//  1. The archive is the first 60 EA pair from ArcStart on whose header
//     (at most 2600 bytes) passes its CRC, looked for up to position 25000
//     (atARJ) or 25000 bytes past ArcStart (atArjExe); none: 25139.
//  2. Every header is checked: id (25108), size (25108), CRC (25136). The
//     checks of an entry that would be extracted end the run: minimum
//     version 4 or more (25302), garbled (25190), an unknown method
//     (25200), a file type other than binary and text (25202). Folder
//     entries are passed over.
//  3. An entry that is not matched by FileSpec, or that the host declines
//     (OnBegin, then OnFileExists), is reported as 26900 "Skipped File".
//     So is a continuation part met as an entry of its own.
//  4. A file that continues into the next volume (flag 0x04) is decoded
//     part by part, each part from its own header in the next volume
//     (NextVolumeName); each part's data are checked against its own
//     header's CRC before the register restarts, so a damaged earlier part
//     fails the file. A skipped continued file moves the walk to the next
//     volume as well.
//  5. A FileSpec without "*" or "?" ends the run after the first entry
//     extracted.
//  6. Every error goes through OnError with the volume number ("0" for the
//     first file) as VolumeID; every exception ends the run quietly.
#pragma once

#include <string>

#include "extract/LzDecoders.h"

struct TArjRead;

class TUnARJ : public TUnLzBase {
 public:
  explicit TUnARJ(TComponent* AOwner = nullptr);
  ~TUnARJ() override;
  const char* ClassName() const override { return "TUnARJ"; }

 protected:
  void DoExtract() override;

 private:
  void Walk();
  int64_t FindArchive();
  bool ReadHeader(int64_t Pos, TArjRead& R, int BadIdCode = 0);
  int64_t NextVolume();
  // Decodes the entry's parts; false when the run must end.
  bool DecodeFile(TArjRead& H, int64_t& Pos);
  [[noreturn]] void Raise(int Code) { RaiseArchiveError(ArchiveFile(), Code, volume_); }

  std::string volume_ = "0";
};
