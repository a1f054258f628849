// Reading a GZIP member of archive/HeadersGzip.h from the shared archive:
// the fixed header, the walk over its optional fields, and the trailer. The
// listing and the extractor use these.
#pragma once

#include <cstdint>
#include <string>

#include "archive/HeadersGzip.h"
#include "archive/SharedArchive.h"

// Bytes of a stored name kept; the rest of it is passed over.
constexpr size_t kGzipMaxName = 255;

// The fixed header at Pos; bytes past the file's end read as 0.
TGzipHeader ReadGzipHeader(TSharedArchive& Ar, int64_t Pos);

// What the optional fields of a member header hold.
struct TGzipFields {
  uint16_t ExtraLength = 0;  // x, as stored (flag bit 2)
  bool Named = false;        // flag bit 3: a stored name is present
  std::string Name;          // the stored name, at most kGzipMaxName bytes of it
  int64_t DataStart = 0;     // file position of the compressed data
};

// Walks the optional fields of the header H read at Pos, in their order:
// the extra field, the stored name, the comment (passed over). A field the
// file ends in ends the walk at the file's end.
//   REQUIRES: H.Interpreted() (the other signatures have no such fields).
TGzipFields ReadGzipFields(TSharedArchive& Ar, int64_t Pos, const TGzipHeader& H);

// The trailer in the file's last 8 bytes; false (and Trailer zero) when the
// file is too short to hold a header and a trailer.
bool ReadGzipTrailer(TSharedArchive& Ar, TGzipTrailer& Trailer);
