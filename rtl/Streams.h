// Streams: the abstract TStream, files, memory, and a buffered reader for
// header walks over untrusted files.
//
// Positions and sizes are byte counts (int64_t). Read and Write return the
// number of bytes moved and never throw for a short transfer; ReadBuffer and
// WriteBuffer throw EReadError / EWriteError when fewer bytes move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/DateTime.h"

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
 public:
  const char* ClassName() const override { return "TStream"; }

  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t NewSize);

  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Copies Count bytes from Source's position (Count == 0: all of Source
  // from its start). Returns the bytes copied; throws on a short read/write.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

// File modes, as the system combines them: one access mode, optionally or-ed
// with one share mode. fmCreate creates or truncates the file for reading
// and writing. Windows maps the share modes to FILE_SHARE flags, the
// compatibility mode sharing like fmShareDenyNone; POSIX emulates them with
// flock among streams that ask for them (exclusive and deny-read lock
// exclusively, deny-write shares with readers that deny writing too).
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

// What tells an open file from every other file, and from itself once its
// contents or attributes change: the volume and the file's number on it,
// its size, and its last write and last change times at full resolution
// (POSIX: st_dev, st_ino, st_size, st_mtim and st_ctim in nanoseconds since
// 1970; Windows: the volume serial, the file index, the size, LastWriteTime
// and ChangeTime in 100-nanosecond units since 1601). Any write through any
// name, or a replacement of the name, changes it.
struct TFileIdentity {
  uint64_t Volume = 0, Index = 0, Size = 0;
  int64_t Written = 0, Changed = 0;
  bool operator==(const TFileIdentity&) const = default;
};

class TFileStream : public TStream {
 public:
  // Throws EFOpenError "Cannot open file \"NAME\". REASON" or, for fmCreate,
  // EFCreateError "Cannot create file \"NAME\". REASON".
  TFileStream(const std::string& FileName, uint16_t Mode);
  // A second stream on the very file Other has open, even when its name has
  // been replaced since (it duplicates the handle). The two share one
  // position: mix them only through ReadAt / WriteAt, or seek first. Throws
  // EFOpenError when the system refuses.
  struct TDuplicate {};
  TFileStream(const TFileStream& Other, TDuplicate);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  const char* ClassName() const override { return "TFileStream"; }
  const std::string& FileName() const { return fileName_; }

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // From the file's own record (one system call; the position stays).
  int64_t Size() override;
  void SetSize(int64_t NewSize) override;
  // Positioned transfers: up to Count bytes at Offset in one system call
  // where the platform allows (pread / pwrite; ReadFile / WriteFile with an
  // OVERLAPPED offset). They return the bytes moved (short at the end of the
  // file or on a failure, whose reason is recorded as for Read / Write) and
  // never throw. The stream's position is UNSPECIFIED afterwards: POSIX
  // leaves it where it was, Windows moves it to Offset + the bytes moved.
  // Callers that mix them with Read / Write / Seek seek first. WriteAt fails
  // like Write when the fault hook asks (rtl/Fault.h).
  int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count);
  int64_t WriteAt(int64_t Offset, const void* Buffer, int64_t Count);
  // Copies Count bytes at Offset to Target at TargetOffset, inside the
  // kernel where the platform can (copy_file_range), else through a buffer.
  // Returns the bytes copied (short at the end of this file or on a failure,
  // whose reason is recorded); never throws. Positions as for ReadAt /
  // WriteAt. Fails like WriteAt on Target when the fault hook asks.
  int64_t CopyRangeTo(int64_t Offset, TFileStream& Target, int64_t TargetOffset, int64_t Count);
  // Whether this file lives on a memory file system whose writes allocate
  // the file's pages one by one under the file's lock (Linux tmpfs), so
  // that one writer cannot overlap another: a large output is then filled
  // faster by FillFrom than by writes. False elsewhere and on Windows.
  bool OnMemoryFileSystem() const;
  // Fills this file, empty and at position 0, with Count bytes of Source at
  // SourceOffset: Threads threads each read parts of Source straight into a
  // shared mapping of this file, where the pages are allocated without the
  // lock a write takes. Progress(Bytes), when set, runs on the calling
  // thread with the bytes in place so far as parts complete; an exception
  // from it stops the threads, leaves the file empty and goes on out.
  //   Filled: all Count bytes are in place; the file is Count bytes long,
  //     positioned at its end.
  //   Declined: nothing stays done (the file is empty again, at position
  //     0) and nothing is recorded: the platform cannot, Source holds fewer
  //     bytes there, or a part could not be filled (a full file system, a
  //     read error). The caller copies the ordinary way, which meets and
  //     reports such a failure as it always does. A part that fails raises
  //     no signal: the read into the mapping meets it in the kernel and
  //     comes short.
  //   WriteFailed: the fault hook failed it as a write (nothing written).
  // Until it returns the file is Count bytes long with parts not yet
  // filled reading as zeros.
  enum class TFillResult { Filled, Declined, WriteFailed };
  TFillResult FillFrom(const TFileStream& Source, int64_t SourceOffset, int64_t Count,
                       unsigned Threads, const std::function<void(int64_t)>& Progress);
  // A new output file that no link can redirect: FileName is created for
  // writing without following a link at its last component. Absent: the
  // caller saw nothing of that name, so the file is made exclusively (when
  // one appeared since, it is treated as existing). Otherwise an existing
  // regular file is truncated; a folder, device or pipe there fails.
  //   Created: Out holds the stream. Link: a link (POSIX symbolic link,
  //   Windows reparse point) takes the name; nothing was opened or changed.
  //   Failed: the reason is in rtl::LastErrorMessage().
  // The fault hook's Create point fails it as any create.
  enum class TCreateResult { Created, Link, Failed };
  static TCreateResult CreateNoFollow(const std::string& FileName, bool Absent,
                                      std::unique_ptr<TFileStream>& Out);
  // The file's times through the open handle (UTC; a zero time is left as
  // it is; POSIX has no creation time). A time set this way is kept by the
  // writes that went before it. Fails like rtl::FileSetTimes when the fault
  // hook asks.
  bool SetTimes(TFileTime Creation, TFileTime LastAccess, TFileTime LastWrite);
  // POSIX: the read-only bit of rtl::FileSetAttr through the open handle.
  // Windows: false without a change (an attribute is set by name once the
  // file is closed, as rtl::FileSetAttr does).
  bool SetReadOnly(bool ReadOnly);
  // Pushes written data to the device (fsync / FlushFileBuffers). Throws
  // EWriteError "Stream write error. REASON" when the system reports a
  // failure; SetSize fails the same way. A folder cannot be opened.
  void Flush();
  // The open file's identity through the handle; false when the system
  // gives none.
  bool Identity(TFileIdentity& Out) const;

 private:
  struct TAdopt {};
  TFileStream(std::string FileName, intptr_t Handle, TAdopt)
      : fileName_(std::move(FileName)), handle_(Handle) {}

  friend class TFileView;
  std::string fileName_;
  intptr_t handle_ = -1;
  bool fresh_ = false;  // made by CreateNoFollow exclusively: its mode is the default
};

// Count bytes at Offset of an open file, read-only, for as long as the view
// lives (it outlives the stream): mapped into memory where the platform can
// (POSIX; a file that is only ever replaced, never cut in place, stays
// readable), else read into memory.
class TFileView {
 public:
  TFileView() = default;
  ~TFileView();
  TFileView(const TFileView&) = delete;
  TFileView& operator=(const TFileView&) = delete;
  // False, with an empty view, when the bytes cannot all be had.
  bool Open(TFileStream& File, int64_t Offset, int64_t Count);
  const uint8_t* Data() const { return data_; }
  int64_t Size() const { return size_; }

 private:
  bool Map(TFileStream& File, int64_t Offset, int64_t Count);  // false: not mapped
  void Release();
  void* map_ = nullptr;
  size_t mapLength_ = 0;
  std::unique_ptr<uint8_t[]> copy_;
  const uint8_t* data_ = nullptr;
  int64_t size_ = 0;
};

class TMemoryStream : public TStream {
 public:
  const char* ClassName() const override { return "TMemoryStream"; }

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t NewSize) override;

  void Clear() {
    data_.clear();
    pos_ = 0;
  }
  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  const std::vector<uint8_t>& Bytes() const { return data_; }
  void LoadFromStream(TStream& S);
  void LoadFromFile(const std::string& FileName);
  void SaveToStream(TStream& S);
  void SaveToFile(const std::string& FileName);

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// Reads a stream through one buffer so that header walks of many small reads
// cost few system calls. Reads past the end deliver what is there; ReadExact
// reports whether the whole request was satisfied. The reader starts at the
// stream's position and reads no further than the size the stream had when
// the reader was made. The reader does not own
// the stream, and nothing else may move the stream's position while the
// reader is in use; a file stream is read by position (TFileStream::ReadAt),
// which leaves its position unspecified.
class TBufferedReader {
 public:
  explicit TBufferedReader(TStream& Source, size_t BufferSize = 65536);

  int64_t Size() const { return size_; }
  int64_t Position() const { return pos_; }
  // Positions outside 0..Size() are clamped to the nearest end.
  void Seek(int64_t Pos);
  void Skip(int64_t Count) { Seek(pos_ + Count); }
  int64_t Remaining() const { return size_ - pos_; }

  // Up to Count bytes; returns the number delivered.
  size_t Read(void* Buffer, size_t Count);
  // All Count bytes or false (the position then stands at the end).
  bool ReadExact(void* Buffer, size_t Count) { return Read(Buffer, Count) == Count; }
  // One byte, or -1 at the end.
  int ReadByte();

  TStream& Stream() { return src_; }

 private:
  bool Fill();
  // Up to Count bytes of the source at Pos; below 0 on a failed seek.
  int64_t ReadSource(int64_t Pos, void* Buffer, int64_t Count);

  TStream& src_;
  TFileStream* file_;  // the source when it is a file: positioned reads
  size_t bufSize_;
  std::unique_ptr<uint8_t[]> buf_;  // bufSize_ bytes, not cleared: only read bytes are used
  int64_t size_ = 0;
  int64_t pos_ = 0;       // logical position
  int64_t bufStart_ = 0;  // file offset of buf_[0]
  size_t bufLen_ = 0;     // valid bytes in buf_
};
