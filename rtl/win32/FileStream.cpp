// TFileStream on a Win32 file handle. Share modes map to the FILE_SHARE
// flags; the compatibility mode shares like deny-none.
#include "rtl/win32/Win.h"

#include <algorithm>

#include "rtl/FileSys.h"
#include "rtl/Internal.h"
#include "rtl/Streams.h"

namespace {

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Only bits 4 to 7 of Mode take part, so the access bits below them do not disturb the choice.
DWORD ShareFor(uint16_t Mode) {
  switch (Mode & 0x00F0) {
    case fmShareExclusive: return 0;
    case fmShareDenyWrite: return FILE_SHARE_READ;
    case fmShareDenyRead: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

std::string Reason() { return rtl::LastErrorMessage(); }

}  // namespace

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : fileName_(FileName) {
  // fmCreate is compared as a whole bit pattern: a Mode that shares just some of its bits must not
  // reach CREATE_ALWAYS, which empties an existing file.
  bool create = (Mode & fmCreate) == fmCreate;
  auto fail = [&]() { rtl::detail::ThrowOpenError(FileName, create); };
  // The fault check comes before CreateFileA, so a fault leaves the file untouched.
  if (rtl::detail::Faulted(create ? rtl::FaultPoint::Create : rtl::FaultPoint::Open, FileName))
    fail();
  DWORD access;
  if (create) {
    access = GENERIC_READ | GENERIC_WRITE;
  } else {
    // The low two bits choose the access; a value other than fmOpenWrite and fmOpenReadWrite opens
    // for reading.
    switch (Mode & 3) {
      case fmOpenWrite: access = GENERIC_WRITE; break;
      case fmOpenReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
      default: access = GENERIC_READ; break;
    }
  }
  HANDLE h = ::CreateFileA(FileName.c_str(), access, ShareFor(Mode), nullptr,
                           create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // The code is recorded before fail, so the reason is in place when the exception is raised.
    // ThrowOpenError has to throw: a return from it would store the invalid handle in the stream.
    rtl::detail::RecordError(int(::GetLastError()));
    fail();
  }
  handle_ = reinterpret_cast<intptr_t>(h);
}

// Works in up to two stages. With Absent set, CREATE_NEW is tried first; if the name turns out to
// be taken, or Absent is false, the entry's attributes are read and CREATE_ALWAYS opens and
// empties the file. Out stays null unless the result is Created.
TFileStream::TCreateResult TFileStream::CreateNoFollow(const std::string& FileName, bool Absent,
                                                       std::unique_ptr<TFileStream>& Out) {
  Out.reset();
  if (rtl::detail::Faulted(rtl::FaultPoint::Create, FileName)) return TCreateResult::Failed;
  const DWORD access = GENERIC_READ | GENERIC_WRITE, share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (Absent) {
    // CREATE_NEW fails on any entry of that name, a reparse point included.
    h = ::CreateFileA(FileName.c_str(), access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    const DWORD e = h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    // These two codes only say that the name is taken. They are not recorded, and h stays invalid
    // so that the second stage below runs.
    if (h == INVALID_HANDLE_VALUE && e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) {
      rtl::detail::RecordError(int(e));
      return TCreateResult::Failed;
    }
  }
  if (h == INVALID_HANDLE_VALUE) {
    // CreateFile would follow a reparse point at the name: it is looked at
    // first (the race left is the one of every by-name call on Windows).
    const DWORD a = ::GetFileAttributesA(FileName.c_str());
    // Link comes back with no error recorded, since no system call has failed.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT))
      return TCreateResult::Link;
    h = ::CreateFileA(FileName.c_str(), access, share, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      rtl::detail::RecordError(int(::GetLastError()));
      return TCreateResult::Failed;
    }
  }
  Out.reset(new TFileStream(FileName, reinterpret_cast<intptr_t>(h), TAdopt{}));
  return TCreateResult::Created;
}

bool TFileStream::SetTimes(TFileTime Creation, TFileTime LastAccess, TFileTime LastWrite) {
  if (rtl::detail::Faulted(rtl::FaultPoint::SetTimes, fileName_)) return false;
  // A zero time is handed to SetFileTime as null, which leaves that stamp as it is: SetTimes(0, 0,
  // t) changes only the last write time. The handle needs write access, so a stream opened for
  // reading fails here.
  FILETIME c = rtl::detail::ToFILETIME(Creation), a = rtl::detail::ToFILETIME(LastAccess),
           w = rtl::detail::ToFILETIME(LastWrite);
  if (::SetFileTime(H(handle_), Creation ? &c : nullptr, LastAccess ? &a : nullptr,
                    LastWrite ? &w : nullptr))
    return true;
  rtl::detail::RecordError(int(::GetLastError()));
  return false;
}

bool TFileStream::SetReadOnly(bool) { return false; }

// The new handle refers to the same open file, so both streams share one file pointer: a Read or
// Seek on one moves the other. Each closes its own handle.
TFileStream::TFileStream(const TFileStream& Other, TDuplicate) : fileName_(Other.fileName_) {
  HANDLE h = INVALID_HANDLE_VALUE;
  HANDLE self = ::GetCurrentProcess();
  if (!::DuplicateHandle(self, H(Other.handle_), self, &h, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    rtl::detail::RecordError(int(::GetLastError()));
    rtl::detail::ThrowOpenError(fileName_, false);
  }
  handle_ = reinterpret_cast<intptr_t>(h);
}

TFileStream::~TFileStream() {
  if (H(handle_) != INVALID_HANDLE_VALUE) ::CloseHandle(H(handle_));
}

namespace {

// Moves Count bytes in calls of at most 1 GiB; Offset -1 transfers at the
// file pointer, any other value at that offset (an OVERLAPPED offset on a
// handle opened for synchronous I/O, which also leaves the file pointer
// after the last byte moved). Returns the bytes moved; a failure is recorded
// and ends the transfer, the end of the file only ends it.
int64_t Transfer(HANDLE File, void* Buffer, int64_t Count, int64_t Offset, bool Writing) {
  auto* p = static_cast<char*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    // The API counts in 32 bits while Count has 64, so 2.5 GiB goes out as calls of 1, 1 and 0.5
    // GiB.
    DWORD chunk = DWORD(std::min<int64_t>(Count - done, int64_t(1) << 30));
    DWORD n = 0;
    OVERLAPPED o = {};
    if (Offset >= 0) {
      // The position is split into 32-bit halves and worked out again on each pass from done. At 5
      // GiB, 0x140000000, OffsetHigh is 1 and Offset is 0x40000000.
      o.Offset = DWORD(uint64_t(Offset + done) & 0xFFFFFFFFu);
      o.OffsetHigh = DWORD(uint64_t(Offset + done) >> 32);
    }
    OVERLAPPED* at = Offset >= 0 ? &o : nullptr;
    BOOL ok = Writing ? ::WriteFile(File, p + done, chunk, &n, at)
                      : ::ReadFile(File, p + done, chunk, &n, at);
    if (!ok) {
      // A read at an offset past the end fails with ERROR_HANDLE_EOF, while one at the file
      // pointer succeeds with n at 0. Both end the loop without recording an error.
      if (::GetLastError() != ERROR_HANDLE_EOF) rtl::detail::RecordError(int(::GetLastError()));
      break;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  return Transfer(H(handle_), Buffer, Count, -1, false);
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  // An empty write returns before the fault check. For a larger Count, a result below Count is how
  // the caller learns of a failure, as nothing is thrown.
  if (Count <= 0) return 0;
  if (rtl::detail::Faulted(rtl::FaultPoint::Write, fileName_)) return 0;
  return Transfer(H(handle_), const_cast<void*>(Buffer), Count, -1, true);
}

int64_t TFileStream::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
  // Transfer takes a negative offset to mean the file pointer, so without this test an Offset of
  // -1 would read from the current position instead of being refused.
  if (Offset < 0) return 0;
  return Transfer(H(handle_), Buffer, Count, Offset, false);
}

int64_t TFileStream::WriteAt(int64_t Offset, const void* Buffer, int64_t Count) {
  if (Count <= 0 || Offset < 0) return 0;
  if (rtl::detail::Faulted(rtl::FaultPoint::Write, fileName_)) return 0;
  return Transfer(H(handle_), const_cast<void*>(Buffer), Count, Offset, true);
}

int64_t TFileStream::CopyRangeTo(int64_t Offset, TFileStream& Target, int64_t TargetOffset,
                                 int64_t Count) {
  return rtl::detail::CopyRangeBuffered(*this, Offset, Target, TargetOffset, Count);
}

// NTFS and FAT writes of one file are not bound by a lock a mapping would
// avoid: the ordinary copy serves.
bool TFileStream::OnMemoryFileSystem() const { return false; }

// Declines without moving a byte or calling the function passed in, which leaves the copying to
// the caller.
TFileStream::TFillResult TFileStream::FillFrom(const TFileStream&, int64_t, int64_t, unsigned,
                                               const std::function<void(int64_t)>&) {
  return TFillResult::Declined;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  DWORD how = Origin == soBeginning ? FILE_BEGIN : Origin == soCurrent ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER dist, to;
  dist.QuadPart = Offset;
  // Moving past the end is allowed and does not grow the file by itself; a later write or
  // SetEndOfFile does.
  if (!::SetFilePointerEx(H(handle_), dist, &to, how)) {
    rtl::detail::RecordError(int(::GetLastError()));
    return -1;
  }
  return int64_t(to.QuadPart);
}

int64_t TFileStream::Size() {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(H(handle_), &size)) {
    rtl::detail::RecordError(int(::GetLastError()));
    return -1;
  }
  return int64_t(size.QuadPart);
}

void TFileStream::SetSize(int64_t NewSize) {
  // SetEndOfFile cuts or extends the file at the file pointer, so the pointer goes to NewSize
  // first and is put back afterwards, but not beyond the new end. Shrinking 100 bytes to 40 with
  // the pointer at 70 leaves it at 40; growing to 200 returns it to 70.
  int64_t pos = Position();
  bool ok = !rtl::detail::Faulted(rtl::FaultPoint::SetSize, fileName_) &&
            Seek(NewSize, soBeginning) == NewSize && ::SetEndOfFile(H(handle_));
  // Recorded before the pointer is put back, because the next Seek can change the last error.
  if (!ok && ::GetLastError()) rtl::detail::RecordError(int(::GetLastError()));
  Seek(std::min(pos, NewSize), soBeginning);
  if (!ok) throw EWriteError("Stream write error. " + Reason());
}

void TFileStream::Flush() {
  if (rtl::detail::Faulted(rtl::FaultPoint::Flush, fileName_)) {
    throw EWriteError("Stream write error. " + Reason());
  }
  if (!::FlushFileBuffers(H(handle_))) {
    rtl::detail::RecordError(int(::GetLastError()));
    throw EWriteError("Stream write error. " + Reason());
  }
}

// Volume and Index together identify the file whatever path it was opened by. Out is filled only
// after both queries succeed, so on false it keeps its old contents.
bool TFileStream::Identity(TFileIdentity& Out) const {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandle(H(handle_), &info) ||
      !::GetFileInformationByHandleEx(H(handle_), FileBasicInfo, &basic, sizeof basic))
    return false;
  Out.Volume = info.dwVolumeSerialNumber;
  Out.Index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  Out.Size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  Out.Written = basic.LastWriteTime.QuadPart;
  // ChangeTime also moves when only the attributes or the name change, which the last write time
  // does not show. It is available from FileBasicInfo but not from the first query.
  Out.Changed = basic.ChangeTime.QuadPart;
  return true;
}

// --- TFileView ------------------------------------------------------------
// Never mapped: a mapping would keep the file from being replaced.

void TFileView::Release() {
  copy_.reset();
  data_ = nullptr;
  size_ = 0;
}

bool TFileView::Map(TFileStream&, int64_t, int64_t) { return false; }
