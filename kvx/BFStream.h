// Buffered key/integer file streams and the working-file helpers of the
// database component.
//
// The index working file is a run of NUL-terminated keys and 32-bit
// little-endian integers (kvx/KVXFile.h documents its layout). TBFStream
// reads and writes those through one buffer; TTempBFStream writes a
// replacement for a file beside it and puts it in place only on Commit.
//
// Contracts:
//  - A TBFStream's buffer serves either reading or writing, never both at
//    once; Seek and FlushBuffer switch between them.
//  - ReadKey / ReadInteger return false at the end of the file (and for a
//    key that does not fit a whole buffer) and then leave their result
//    unchanged. Write errors throw EKVXFileError (the OS's reason) from the
//    flush that hits them.
//  - The destructor of a TBFStream does NOT write pending bytes: a writer
//    calls FlushBuffer (or TTempBFStream::Commit) so that failures surface
//    as exceptions instead of vanishing in a destructor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kvx/KeyLists.h"
#include "rtl/Streams.h"

namespace kvx {

// Smallest and largest copy buffer, in bytes.
constexpr int64_t kMinCopyBuffer = 1024;
constexpr int64_t kMaxCopyBuffer = 524288;

// Allocates a copy buffer of Requested bytes clamped to 1024..524288 into
// Buffer and returns its size. When memory is short the size is halved until
// an allocation succeeds (it may then be below 1024); throws std::bad_alloc
// only when not even one byte can be had.
int AllocCopyBuffer(std::unique_ptr<uint8_t[]>& Buffer, int64_t Requested);

// A fresh, empty, uniquely named file Prefix + 4 hex digits + ".TMP" in
// Folder (the system's temporary folder when Folder is empty); its full
// name, or "" when none could be made.
std::string MakeWorkFileName(const std::string& Prefix, const std::string& Folder = "");
// The index working file's name for the data working file DataWork: the
// same name with "KIX" for its three-letter prefix (not created).
std::string IndexWorkFileName(const std::string& DataWork);

// Puts Source in Target's place and removes Source. Within one folder this
// is one atomic replace. Across folders (possibly across volumes) Source is
// first copied to a work file beside Target, which then replaces Target
// atomically. Either way Target is never missing: it is the old file until
// the new one is complete. Throws EKVXFileError (the OS's reason) on failure;
// Target is then unchanged.
void MoveWorkFile(const std::string& Source, const std::string& Target);

// Opens (or with fmCreate creates) FileName as a TFileStream; a failure is
// raised as the file error for the OS's reason (DefaultMsg when it gives
// none).
std::unique_ptr<TFileStream> OpenFileStream(const std::string& FileName, uint16_t Mode,
                                            int DefaultMsg);

// Raises the file error for the OS error code Code (errno / GetLastError),
// naming FileName where the message takes a name; DefaultMsg is used when
// the code tells nothing (0).
[[noreturn]] void RaiseFileError(int Code, const std::string& FileName, int DefaultMsg);
// The OS error code of the failure just reported by rtl/ (0: none known).
int LastOsError();
// Clears it, before a call whose failure may come without a code.
void ClearOsError();

class TBFStream : public TFileStream {
 public:
  // Opens FileName with Mode (a TFileStream mode); throws EStreamError as
  // TFileStream does. BufferSize -1 stands for
  // the file's length; the buffer is AllocCopyBuffer(BufferSize) bytes, of
  // which all but one hold file data (the last stays 0 and terminates a key
  // at the buffer's end).
  TBFStream(const std::string& FileName, int64_t BufferSize, uint16_t Mode);
  // Reads the Length bytes at Start of the file Other has open (a duplicate
  // of its handle, sharing its position: Other is used through ReadAt
  // only), as if the file were only those bytes. The buffer is
  // AllocCopyBuffer(Length + 1) bytes. Throws EStreamError.
  TBFStream(const TFileStream& Other, int64_t Start, int64_t Length);
  ~TBFStream() override = default;

  const char* ClassName() const override { return "TBFStream"; }

  // Reads one NUL-terminated key (cut to 255 characters).
  bool ReadKey(TKey& Key);
  // Reads one 32-bit little-endian integer.
  bool ReadInteger(int32_t& Value);
  // Reads one index entry: a key as ReadKey does, then three integers. The
  // key is a view into the buffer, valid until the next read or seek.
  bool ReadEntry(std::string_view& Key, int32_t (&Values)[3]);
  void WriteKey(const TKey& Key);
  void WriteInteger(int32_t Value);

  // Writes pending bytes (throws EWriteError on a short write) and resets the
  // buffer so that the next read refills and the next write starts afresh.
  void FlushBuffer();
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // Through Seek, as a stream measures itself: the buffer is flushed first.
  int64_t Size() override { return TStream::Size(); }

  int Capacity() const { return capacity_; }

 private:
  bool Refill();
  // Takes the key at the read position, refilling as needed, when it and
  // Extra bytes after it are in the buffer; Key views the buffer.
  bool TakeKey(int Extra, std::string_view& Key);
  void Reserve(size_t Bytes);

  std::unique_ptr<uint8_t[]> buffer_;
  int capacity_ = 0;    // bytes of file data the buffer holds
  int current_ = 0;     // offset of the next byte to read or write
  int valid_ = 0;       // reading: bytes the last fill placed in the buffer
  int64_t limit_ = -1;  // reading: the file offset reads stop at (-1: its end)
  bool dirty_ = false;
};

// Writes a new version of TargetName through a work file in TargetName's
// folder ("KVT" prefix, 32 KiB buffer). Commit closes it and replaces
// TargetName in one step (the replace flushes it to the device first); a
// stream destroyed without Commit removes its work file and leaves
// TargetName as it was. It holds its TBFStream rather than being one,
// because the file must be closed before it can take the target's place.
class TTempBFStream {
 public:
  // Throws EKVXIndexError "Could not create a necessary temporary file"
  // when no work file can be made.
  explicit TTempBFStream(const std::string& TargetName);
  ~TTempBFStream();
  TTempBFStream(const TTempBFStream&) = delete;
  TTempBFStream& operator=(const TTempBFStream&) = delete;

  const std::string& TempName() const { return tempName_; }
  void WriteKey(const TKey& Key) { stream_->WriteKey(Key); }
  void WriteInteger(int32_t Value) { stream_->WriteInteger(Value); }

  // REQUIRES: not committed yet. Throws on failure; the work file is then
  // removed (now or by the destructor) and TargetName is unchanged.
  void Commit();

 private:
  std::string targetName_;
  std::string tempName_;
  std::unique_ptr<TBFStream> stream_;
};

}  // namespace kvx
