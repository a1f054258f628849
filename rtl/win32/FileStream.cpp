// TFileStream on a Win32 file handle. Share modes map to the FILE_SHARE
// flags; the compatibility mode shares like deny-none.
#include "rtl/win32/Win.h"

#include <algorithm>

#include "rtl/FileSys.h"
#include "rtl/Internal.h"
#include "rtl/Streams.h"

namespace {

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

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
  bool create = (Mode & fmCreate) == fmCreate;
  auto fail = [&]() { rtl::detail::ThrowOpenError(FileName, create); };
  if (rtl::detail::Faulted(create ? rtl::FaultPoint::Create : rtl::FaultPoint::Open, FileName))
    fail();
  DWORD access;
  if (create) {
    access = GENERIC_READ | GENERIC_WRITE;
  } else {
    switch (Mode & 3) {
      case fmOpenWrite: access = GENERIC_WRITE; break;
      case fmOpenReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
      default: access = GENERIC_READ; break;
    }
  }
  HANDLE h = ::CreateFileA(FileName.c_str(), access, ShareFor(Mode), nullptr,
                           create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    rtl::detail::RecordError(int(::GetLastError()));
    fail();
  }
  handle_ = reinterpret_cast<intptr_t>(h);
}

TFileStream::~TFileStream() {
  if (H(handle_) != INVALID_HANDLE_VALUE) ::CloseHandle(H(handle_));
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  auto* p = static_cast<char*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    DWORD chunk = DWORD(std::min<int64_t>(Count - done, int64_t(1) << 30));
    DWORD n = 0;
    if (!::ReadFile(H(handle_), p + done, chunk, &n, nullptr)) {
      rtl::detail::RecordError(int(::GetLastError()));
      break;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (rtl::detail::Faulted(rtl::FaultPoint::Write, fileName_)) return 0;
  auto* p = static_cast<const char*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    DWORD chunk = DWORD(std::min<int64_t>(Count - done, int64_t(1) << 30));
    DWORD n = 0;
    if (!::WriteFile(H(handle_), p + done, chunk, &n, nullptr)) {
      rtl::detail::RecordError(int(::GetLastError()));
      break;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  DWORD how = Origin == soBeginning ? FILE_BEGIN : Origin == soCurrent ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER dist, to;
  dist.QuadPart = Offset;
  if (!::SetFilePointerEx(H(handle_), dist, &to, how)) {
    rtl::detail::RecordError(int(::GetLastError()));
    return -1;
  }
  return int64_t(to.QuadPart);
}

void TFileStream::SetSize(int64_t NewSize) {
  int64_t pos = Position();
  bool ok = !rtl::detail::Faulted(rtl::FaultPoint::SetSize, fileName_) &&
            Seek(NewSize, soBeginning) == NewSize && ::SetEndOfFile(H(handle_));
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
