// The data working file of an open database (kvx/KVX.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kvx/KVXFile.h"
#include "rtl/Streams.h"

namespace kvx {

// The open data working file: read and written at offsets with positioned
// transfers (one system call each), appended to at its end. It tracks its
// own length. Reads that continue where the last one ended (a walk over a
// packed file, whose values stand in key order) are served from a
// read-ahead window. Once opened it opens itself again when it finds itself
// closed (after a Pack whose reopen failed), so every access either works or
// raises the file error.
//
// Write-behind: an append marked Deferrable that directly follows another
// such append (a run of AddItem calls: a bulk load) is kept in a pending
// buffer instead of being written at once; the bytes count as part of the
// file (Size(), ReadAt) from then on. Everything else writes through, after
// writing what is pending, so that a single change meets a failing write at
// once. A failed write of pending bytes keeps them pending (nothing that
// was reported done is lost) and fails the operation that needed the write
// (that operation changes nothing); Flush retries them.
//
// Deferred copy: opened on the database file's data section instead of a
// copy of it (OpenDeferred), it reads the section where it stands until the
// first write, which first makes the working file a copy of the section. A
// session that only reads copies nothing.
//
// Invariants:
//  1. Size() == flushed_ + pendingLength_; bytes below flushed_ are on disk
//     (in the working file, or while deferred in the section).
//  2. The read-ahead window holds only bytes below flushed_, as on disk.
//  3. While deferred nothing is pending and the working file is not open.
class TDataWorkFile {
 public:
  // Opens Name for reading and writing, not shared. Throws EKVXFileError.
  void Open(const std::string& Name);
  // Reads Length bytes of Source from Base on as the file's contents until
  // the first write, which copies them into Name (an existing, empty file)
  // first. Source stays held until Forget.
  void OpenDeferred(const std::string& Name, std::unique_ptr<TFileStream> Source, int64_t Base,
                    int64_t Length);
  // Names the working file a deferred session copies into at its first
  // write (an existing, empty file), for a session opened without one.
  void SetName(const std::string& Name) { name_ = Name; }
  bool Deferred() const { return deferred_; }
  // The database file a deferred session was opened on, or null.
  TFileStream* Source() const { return source_.get(); }
  // Writes what is pending (as far as possible) and closes the file; Forget
  // also drops its name (the session ended).
  void Close();
  void Forget() {
    Close();
    source_.reset();
    deferred_ = false;
    name_.clear();
  }
  bool IsOpen() const { return file_ != nullptr; }
  // The logical length: what the next save writes as the data section.
  int64_t Size() const { return size_; }
  // Takes back bytes appended last (never referenced): the next append
  // overwrites them. REQUIRES: NewSize <= Size().
  void Truncate(int64_t NewSize);
  // Writes the pending bytes; false (they stay pending, the OS reason in
  // LastOsError) when that fails.
  bool Flush();
  // Where the contents stand, for a whole-file copy: the working file from
  // 0, or while deferred the section. REQUIRES: Flush() succeeded since the
  // last append.
  TSectionSource Contents();
  // Puts the complete file Temp, of Length bytes, in the working file's
  // place and reads it from now on (a deferred session ends being
  // deferred). False, with the OS reason in Code and everything as it was,
  // when that fails.
  bool ReplaceWith(const std::string& Temp, int64_t Length, int& Code);

  // Exactly Count bytes at Offset; false on a short read.
  bool ReadAt(int64_t Offset, void* Buffer, int64_t Count);
  // Writes Count bytes at Offset (at most Size(): an append when equal);
  // false on a short write. Size() grows only by what was written in full
  // (or taken into the pending buffer).
  bool WriteAt(int64_t Offset, const void* Buffer, int64_t Count, bool Deferrable = false);

 private:
  static constexpr int64_t kWindow = 65536;
  static constexpr int64_t kPending = 65536;
  void Reopen();
  // Makes the working file a copy of the section; false when that fails.
  bool Undefer();
  TFileStream& Reader() { return deferred_ ? *source_ : *file_; }
  int64_t ReadBase() const { return deferred_ ? sourceBase_ : 0; }

  std::string name_;
  std::unique_ptr<TFileStream> file_;
  std::unique_ptr<TFileStream> source_;  // the database file (deferred sessions)
  int64_t sourceBase_ = 0;               // the section's first byte in source_
  bool deferred_ = false;
  int64_t size_ = 0;
  int64_t flushed_ = 0;     // bytes written to the file
  int64_t lastEnd_ = -1;    // where the last read ended
  bool appendRun_ = false;  // the last access was a Deferrable append
  std::unique_ptr<uint8_t[]> window_;
  int64_t windowAt_ = 0, windowLength_ = 0;
  std::unique_ptr<uint8_t[]> pending_;  // the bytes at flushed_..size_
  int64_t pendingLength_ = 0;
};

}  // namespace kvx
