// TUnARC: extraction of ARC archives, also inside self-extracting programs
// (ArcType atARC, atArcExe; PAK archives share the header but not the
// methods and are refused as of another type).
//
// Layout: the entry header in archive/HeadersArc.h. The walk starts at
// ArcStart; a header is found by skipping to the next 1A mark (more than 10
// other bytes first, or the end of the file, report 25139 and end the walk);
// a type byte of 0 ends it; the data follow the header, and the next header
// is looked for right after them (so a skip near the end of the file does
// not end the walk while a header follows).
//
// Types: 1 and 2 stored, 3 packed (run-length), 4 squeezed, 5-7 old crunch
// (5 and 6 tried with both old slot functions against the CRC), 8 new crunch
// (12 bits), 9 squashed (13 bits); 3, 4, 6, 7 and 8 are followed by the
// run-length expansion. Any other type reports 25200 "Unsupported compression
// method" before an output is created.
//
// Names: only the stored name's file part is used (ARC names carry no
// folders), so a name holding "..\" or a drive cannot lead out of ExtractDir.
//
// Per entry: a name FileSpec does not match (file names only), a host that
// declines, an output that cannot be created (25114), a decoding failure, a
// CRC mismatch (25117) or an unsupported type all end in 26900 "Skipped
// File" for the entry. An output that was created always gets OnEnd
// (CRC_PASS false unless decoded whole with a matching CRC), so the host can
// delete it. RecNum is the number of entries extracted so far.
#pragma once

#include <memory>
#include <string>

#include "extract/UnBase.h"

struct TArcHeader;
enum class TCrunchHash : uint8_t;

class TUnARC : public TUnBase {
 public:
  explicit TUnARC(TComponent* AOwner = nullptr);
  ~TUnARC() override;
  const char* ClassName() const override { return "TUnARC"; }

 protected:
  void DoExtract() override;

 private:
  struct TDecoders;

  void Walk();
  // Reads the next header at the archive's position; false ends the walk.
  bool ReadHeader(TArcHeader& H);
  void ProcessEntry(const TArcHeader& H, int64_t Data);
  // Decodes the entry whose data start at Data into the open output.
  // Returns 0 or the message id of the failure (outcome set).
  int DecodeEntry(const TArcHeader& H, int64_t Data);
  struct TDecoded {
    TEntryOutcome Outcome;
    uint16_t Message;  // 0, or the id of the failure
  };
  // One pass of the entry's data through the decoder of Type.
  TDecoded DecodeOnce(uint8_t Type, TCrunchHash Hash, int64_t Packed);
  void Skip();

  std::unique_ptr<TDecoders> decoders_;
};
