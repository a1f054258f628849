// Reading the ZIP records of archive/HeadersZip.h from the shared archive:
// the end-record search, fixed records at a position, and the relocation of
// stored offsets. Detection, the listing and the extractor use these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/HeadersZip.h"
#include "archive/SharedArchive.h"

// The tail the listing and the extractor search for the end record: the
// file's last 32768 bytes, or all but its first byte when it is smaller.
constexpr int64_t kZipEndWindow = 32768;
int64_t ZipEndWindow(int64_t FileSize);

// The backward search for the end record's signature over the last Window
// bytes of the file: from the last window position that leaves Room bytes
// of the window from the signature on, down to window position 1 (the
// window's first byte is never examined). The first signature met decides.
// Returns its file position, or -1 when there is none (also when Window is
// below 1 or beyond the file, or the tail cannot be read).
//   Room: TZipEndRecord::kSize for the listing and the extractor, which
//   want the whole record inside the window; detection counts a signature
//   one byte further on too, and then finds no whole record behind it.
int64_t FindZipEnd(TSharedArchive& Ar, int64_t Window, size_t Room = TZipEndRecord::kSize);

// Reads the fixed part of a record of type R (TZipLocalHeader,
// TZipCentralHeader, TZipEndRecord) at Pos. False when the file ends before
// the whole record; the signature is not checked.
template <class R>
bool ReadZipRecord(TSharedArchive& Ar, int64_t Pos, R& Record) {
  return ReadFixedRecord(Ar, Pos, Record) == R::kSize;
}

// What stored central-directory and local-header offsets are relative to:
// SfxZipOffset for an archive found through an executable's string
// resources (ArcStart - 1 equals it and it is above 0), else 0.
int64_t ZipRelocation(int64_t ArcStart);

// The central directory, read through a window of its own with positioned
// reads (TSharedArchive::ReadDirect). The extractor walks it while it reads
// every entry's local header and data through the shared reader: with one
// buffer for both, each entry would evict the other's bytes and both would
// be read again per entry.
//   Invariant: window_[0, len_) holds the file's bytes [start_, start_ +
//   len_). The window is loaded in pieces of kWindow bytes (fewer where
//   the file ends sooner), or one record when a record is longer; it reads
//   nothing past the file's end.
class TZipDirectory {
 public:
  static constexpr size_t kWindow = 131072;

  explicit TZipDirectory(TSharedArchive& Ar) : ar_(Ar) {}

  // The fixed 46 bytes of the central header at Pos; false when the file
  // ends before them (the signature is not checked). The record's name,
  // extra field and comment are then in the window, as far as the file
  // holds them.
  bool ReadHeader(int64_t Pos, TZipCentralHeader& Header);
  // The stored name of the header read last, up to its first NUL and to
  // the end of the file.
  std::string Name() const;

 private:
  // Makes [Pos, Pos + Count) available; returns how many of those bytes
  // the file holds.
  size_t Load(int64_t Pos, size_t Count);

  TSharedArchive& ar_;
  std::vector<uint8_t> window_;
  int64_t start_ = 0;
  size_t len_ = 0;
  int64_t header_ = -1;      // position of the header read last
  uint16_t nameLength_ = 0;  // its stored name length
};
