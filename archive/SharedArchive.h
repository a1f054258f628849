// The one archive file of the process and the guard that makes archive runs
// one at a time. Detection, the listing and every extractor read the file
// through SharedArchive() inside a TArchiveRun.
//
// Contracts:
//  1. One archive run at a time per process. Detection, a listing and an
//     extraction each hold a TArchiveRun for their whole length; a second
//     TArchiveRun while one exists throws EArchiveBusy. So an event handler
//     that assigns ArchiveFile (which detects) or starts a listing or an
//     extraction fails loudly instead of corrupting the shared file, header
//     buffers or decoder state.
//  2. The shared archive file is opened and read only inside a run. A run's
//     TArchiveRun closes it when the run ends, unless a TArchiveHold keeps
//     it open for the next run over the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "rtl/Coding.h"
#include "rtl/Streams.h"

// A second archive run was started while one is in progress (an event
// handler assigned ArchiveFile or started a run), or the shared file was
// used outside a run. A programming error, deliberately not an E_RAISE.
class EArchiveBusy : public Exception {
 public:
  using Exception::Exception;
};

// Claims the process's single archive run for its lifetime.
//   REQUIRES: no other TArchiveRun exists (else the constructor throws
//   EArchiveBusy naming What and the run in progress).
// The destructor closes the shared file if still open (errors ignored).
class TArchiveRun {
 public:
  explicit TArchiveRun(const char* What);
  ~TArchiveRun();
  TArchiveRun(const TArchiveRun&) = delete;
  TArchiveRun& operator=(const TArchiveRun&) = delete;

  static bool Active();
};

// Keeps the shared archive file open from one run to the next, for a
// caller that runs several over one file (the in-archive lookup: type
// detection, perhaps a listing, then the extraction): while a TArchiveHold
// lives, the end of a run leaves the file open, and a run that opens the
// same name again takes it as it stands, buffer included, instead of
// opening and reading it anew. Another name is opened as ever. The last
// hold's end closes the file unless a run is active. Holds nest.
class TArchiveHold {
 public:
  TArchiveHold();
  ~TArchiveHold();
  TArchiveHold(const TArchiveHold&) = delete;
  TArchiveHold& operator=(const TArchiveHold&) = delete;

  static bool Active();
};

// The one archive file of the process, read-only, read through a buffered
// reader so that header walks of many small reads cost few system calls.
// Positions are 0-based byte offsets.
//   REQUIRES (Open): a TArchiveRun is active (else EArchiveBusy).
// Reading while nothing is open delivers nothing.
class TSharedArchive {
 public:
  // Opens FileName (closing any file still open), positioned at 0. False
  // when it cannot be opened; the system's reason is then in
  // rtl::LastErrorMessage(). Under a TArchiveHold the file already open
  // under that very name is taken as it is.
  bool Open(const std::string& FileName);
  // False when the system reported an error while closing. Closing when
  // nothing is open succeeds.
  bool Close();
  // The end of a run: closes the file unless a TArchiveHold keeps it.
  void Release();
  bool IsOpen() const { return stream_ != nullptr; }
  const std::string& FileName() const { return fileName_; }

  // Size when opened; -1 when nothing is open.
  int64_t Size() const;
  int64_t Position() const;
  // False (and the position unchanged) for Pos outside 0..Size().
  bool Seek(int64_t Pos);
  // Up to Count bytes from the position; the number delivered.
  size_t Read(void* Buffer, size_t Count);
  // All Count bytes or false.
  bool ReadExact(void* Buffer, size_t Count) { return Read(Buffer, Count) == Count; }
  // Seek + ReadExact.
  bool ReadAt(int64_t Pos, void* Buffer, size_t Count);
  // One byte, or -1 at the end.
  int ReadByte();
  // Up to Count bytes at Pos, straight from the file in one positioned
  // read: the buffered reader's buffer and position stay as they were, so
  // a second walk over another part of the file (a ZIP's central
  // directory beside its entries' data) keeps its own buffer without
  // evicting the main one. The number delivered (0 outside the file).
  size_t ReadDirect(int64_t Pos, void* Buffer, size_t Count);

  // The open file itself, for positioned reads of other threads (which
  // leave the buffered reader as it is); null when nothing is open.
  const TFileStream* Stream() const { return stream_.get(); }

  // The reader itself, for callers that walk with it directly.
  //   REQUIRES: IsOpen().
  TBufferedReader& Reader() { return *reader_; }

 private:
  std::string fileName_;
  std::unique_ptr<TFileStream> stream_;
  std::unique_ptr<TBufferedReader> reader_;
};
TSharedArchive& SharedArchive();

// Reads a fixed record of type R (R::kSize bytes, parsed by R::Read over a
// cursor) at Pos; bytes past the end of the file read as 0. Returns how
// many of the R::kSize bytes the file held there.
template <class R>
size_t ReadFixedRecord(TSharedArchive& Ar, int64_t Pos, R& Record) {
  uint8_t bytes[R::kSize] = {};
  const size_t got = Ar.Seek(Pos) ? Ar.Read(bytes, sizeof bytes) : 0;
  rtl::ByteCursor c(bytes, sizeof bytes);
  Record.Read(c);
  return got;
}
