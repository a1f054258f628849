// File-system services on Win32, through the ANSI API.
#include "rtl/win32/Win.h"

#include "rtl/FileSys.h"

#include <cstring>
#include <memory>

#include "rtl/Internal.h"
#include "rtl/Paths.h"

namespace rtl {
namespace detail {

// Keeps a failure in two forms: the thread's last error, read back by CurrentErrorCode and
// LastErrorCode, and its message text. Callers fetch GetLastError before any other call can
// replace it.
void RecordError(int Code) {
  ::SetLastError(DWORD(Code));
  SetLastErrorMessage(SysErrorMessage(Code));
}

int CurrentErrorCode() { return int(::GetLastError()); }

const int kDiskFullError = ERROR_DISK_FULL;
const int kAccessDeniedError = ERROR_ACCESS_DENIED;

// A sharing violation counts too, since a file that someone holds open must be there.
bool IsExistsError(int Code) {
  return Code == ERROR_FILE_EXISTS || Code == ERROR_ALREADY_EXISTS ||
         Code == ERROR_SHARING_VIOLATION;
}

// Returns 0 or the error code. CREATE_NEW makes the test for the name and the creation one step,
// so of two callers racing for a path only one gets 0.
int CreateNewFile(const std::string& Path) {
  // Faulted has to leave a nonzero last error, or the fault would read as success here.
  if (Faulted(FaultPoint::Create, Path)) return int(::GetLastError());
  HANDLE h = ::CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    int e = int(::GetLastError());
    RecordError(e);
    return e;
  }
  ::CloseHandle(h);
  return 0;
}

TLockOpen OpenLockFile(const std::string& Path, intptr_t& Handle) {
  // Full sharing lets several processes open the lock file at once. Keeping them apart is the work
  // of TryLockFile, not of the open.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = ::CreateFileA(Path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = ::GetLastError();
    // A folder that takes no new file: an existing lock file is still
    // locked read-only; a missing one cannot be made.
    if (e == ERROR_ACCESS_DENIED || e == ERROR_WRITE_PROTECT || e == ERROR_PATH_NOT_FOUND)
      h = ::CreateFileA(Path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // This is the error of whichever open ran last. Access denied from the first and file not
      // found from the second give NoFile: there is no lock file and none can be made. Handle is
      // set only when the result is Opened.
      DWORD e2 = ::GetLastError();
      RecordError(int(e2));
      bool missing = e2 == ERROR_FILE_NOT_FOUND || e2 == ERROR_PATH_NOT_FOUND;
      return missing ? TLockOpen::NoFile : TLockOpen::Failed;
    }
  }
  Handle = reinterpret_cast<intptr_t>(h);
  return TLockOpen::Opened;
}

// Returns 1 when the lock is taken, 0 when another handle holds it, and -1 with the error recorded
// for anything else. It locks one byte at offset 0, which works on an empty file too, as a locked
// range may lie beyond the end.
int TryLockFile(intptr_t Handle) {
  OVERLAPPED at = {};
  if (::LockFileEx(reinterpret_cast<HANDLE>(Handle),
                   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return 1;
  DWORD e = ::GetLastError();
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return 0;
  RecordError(int(e));
  return -1;
}

void CloseLockFile(intptr_t Handle) {
  // The range must match the one TryLockFile took: one byte at offset 0.
  OVERLAPPED at = {};
  HANDLE h = reinterpret_cast<HANDLE>(Handle);
  // Closing alone frees the lock only when the system gets to it.
  ::UnlockFileEx(h, 0, 1, 0, &at);
  ::CloseHandle(h);
}

}  // namespace detail

namespace {

// Must directly follow the failed call, as it reads the thread's last error. The constant false
// lets a caller fail in one return statement.
bool Fail() {
  detail::RecordError(int(::GetLastError()));
  return false;
}

bool Check(BOOL ok) { return ok ? true : Fail(); }

}  // namespace

std::string SysErrorMessage(int Code) {
  // The system allocates the buffer and stores its address here; the text is copied before
  // LocalFree gives it back. Inserts are ignored because a message with placeholders such as %1
  // would need arguments that are not passed.
  char* text = nullptr;
  DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, DWORD(Code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string s = n && text ? std::string(text, n) : std::string();
  if (text) ::LocalFree(text);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  // A code the system has no text for still gives a message, such as "System error code 99999", so
  // the result is never empty.
  if (s.empty()) s = "System error code " + std::to_string(Code);
  return s;
}

// Calls Visit for each match until it returns false. Stopping early still gives true, and so does
// a pattern without matches; false means that the search could not start.
bool ForEachEntry(const std::string& Pattern, const std::function<bool(const TSearchRec&)>& Visit) {
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA(Pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = ::GetLastError();
    detail::RecordError(int(e));
    // No match in a readable folder is not a failure to read it.
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES;
  }
  bool any = false;
  do {
    std::string name = fd.cFileName;
    // In a do-while loop, continue goes to the condition, so FindNextFileA still moves on to the
    // next entry.
    if (name == "." || name == "..") continue;
    any = true;
    TSearchRec r;
    r.Name = name;
    r.Attr = fd.dwFileAttributes;
    r.Size = (r.Attr & FILE_ATTRIBUTE_DIRECTORY)
                 ? 0
                 : int64_t((uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow);
    r.CreationTime = detail::FromFILETIME(fd.ftCreationTime);
    r.LastAccessTime = detail::FromFILETIME(fd.ftLastAccessTime);
    r.LastWriteTime = detail::FromFILETIME(fd.ftLastWriteTime);
    if (!Visit(r)) break;
  } while (::FindNextFileA(h, &fd));
  ::FindClose(h);
  // With no entry but the dot names the result is true, yet the last error says file not found, so
  // a caller can tell an empty result apart.
  if (!any) detail::RecordError(ERROR_FILE_NOT_FOUND);
  return true;
}

bool FileExists(const std::string& Path) {
  // An attribute query that fails for whatever reason counts as absence, and no message is
  // recorded.
  DWORD a = ::GetFileAttributesA(Path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileIsRegular(const std::string& Path) { return FileExists(Path); }

bool DirectoryExists(const std::string& Path) {
  DWORD a = ::GetFileAttributesA(Path.c_str());
  // The invalid value has every bit set, the directory bit included, so without the first test a
  // missing path would pass for a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

static bool Attributes(const std::string& Path, WIN32_FILE_ATTRIBUTE_DATA& d) {
  return Check(::GetFileAttributesExA(Path.c_str(), GetFileExInfoStandard, &d));
}

// On failure LastWrite and Size keep their old values; a folder gives size 0.
bool FileStamp(const std::string& Path, TFileTime& LastWrite, int64_t& Size) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!Attributes(Path, d)) return false;
  LastWrite = detail::FromFILETIME(d.ftLastWriteTime);
  Size = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
             ? 0
             : int64_t((uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
  return true;
}

int32_t FileGetAttr(const std::string& Path) {
  DWORD a = ::GetFileAttributesA(Path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    Fail();
    return -1;
  }
  return int32_t(a);
}

bool FileSetAttr(const std::string& Path, uint32_t Attr) {
  if (detail::Faulted(FaultPoint::SetAttr, Path)) return false;
  return Check(::SetFileAttributesA(Path.c_str(), Attr));
}

bool FileGetTimes(const std::string& Path, TFileTime& Creation, TFileTime& LastAccess,
                  TFileTime& LastWrite) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!Attributes(Path, d)) return false;
  Creation = detail::FromFILETIME(d.ftCreationTime);
  LastAccess = detail::FromFILETIME(d.ftLastAccessTime);
  LastWrite = detail::FromFILETIME(d.ftLastWriteTime);
  return true;
}

bool FileSetTimes(const std::string& Path, TFileTime Creation, TFileTime LastAccess,
                  TFileTime LastWrite) {
  if (detail::Faulted(FaultPoint::SetTimes, Path)) return false;
  // Backup semantics let the same call open a folder.
  HANDLE h = ::CreateFileA(Path.c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail();
  FILETIME c = detail::ToFILETIME(Creation), a = detail::ToFILETIME(LastAccess),
           w = detail::ToFILETIME(LastWrite);
  // A zero time becomes null, which leaves that stamp unchanged.
  BOOL ok = ::SetFileTime(h, Creation ? &c : nullptr, LastAccess ? &a : nullptr,
                          LastWrite ? &w : nullptr);
  // Saved before CloseHandle, which may replace the last error.
  DWORD e = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) detail::RecordError(int(e));
  return ok != 0;
}

bool RemoveFile(const std::string& Path) {
  if (detail::Faulted(FaultPoint::Remove, Path)) return false;
  return Check(::DeleteFileA(Path.c_str()));
}

bool RenameFile(const std::string& OldPath, const std::string& NewPath) {
  if (detail::Faulted(FaultPoint::Rename, OldPath)) return false;
  // MoveFileA fails if NewPath already exists; ReplaceFile and RenameOver are the calls that
  // overwrite.
  return Check(::MoveFileA(OldPath.c_str(), NewPath.c_str()));
}

bool CopyFileTo(const std::string& Source, const std::string& Target, bool FailIfExists) {
  // The fault is keyed to the target here, while RenameFile keys it to the old path.
  if (detail::Faulted(FaultPoint::Copy, Target)) return false;
  return Check(::CopyFileA(Source.c_str(), Target.c_str(), FailIfExists));
}

// An existing folder is a failure with ERROR_ALREADY_EXISTS, a code that IsExistsError accepts.
bool CreateFolder(const std::string& Path) {
  if (detail::Faulted(FaultPoint::Create, Path)) return false;
  return Check(::CreateDirectoryA(ExcludeTrailingPathDelimiter(Path).c_str(), nullptr));
}

bool CreatePrivateFolder(const std::string& Path) { return CreateFolder(Path); }

bool RemoveFolder(const std::string& Path) {
  if (detail::Faulted(FaultPoint::Remove, Path)) return false;
  return Check(::RemoveDirectoryA(ExcludeTrailingPathDelimiter(Path).c_str()));
}

// Windows does not replace a file held open without delete sharing, and the share flags of
// TFileStream do not include it.
bool OpenFilesSurviveReplace() { return false; }

bool CopyFileAccess(const std::string&, const std::string&) { return true; }

// Source is flushed to disk before it takes the name of Target, so that a crash cannot leave
// Target naming data that was still in the cache. Write-through then holds the return until the
// move is on disk. Copying is not allowed as a fallback, so both paths must be on one volume.
bool ReplaceFile(const std::string& Source, const std::string& Target) {
  if (detail::Faulted(FaultPoint::Replace, Target)) return false;
  HANDLE h = ::CreateFileA(Source.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail();
  BOOL flushed = ::FlushFileBuffers(h);
  DWORD e = ::GetLastError();
  ::CloseHandle(h);
  if (!flushed) {
    detail::RecordError(int(e));
    return false;
  }
  return Check(::MoveFileExA(Source.c_str(), Target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

// Overwrites like ReplaceFile but without the flush or the write-through, so it is quicker and
// gives no promise about what a power loss leaves.
bool RenameOver(const std::string& Source, const std::string& Target) {
  if (detail::Faulted(FaultPoint::Replace, Target)) return false;
  return Check(::MoveFileExA(Source.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING));
}

std::string TempFolder() {
  char buf[MAX_PATH + 1];
  DWORD n = ::GetTempPathA(sizeof buf, buf);
  // If the path does not fit, the call returns the size it needs instead of a length, so a value
  // above MAX_PATH means buf holds no path.
  if (n == 0 || n > MAX_PATH) return std::string();
  return IncludeTrailingPathDelimiter(std::string(buf, n));
}

std::string ExeFile() {
  char buf[MAX_PATH + 1];
  DWORD n = ::GetModuleFileNameA(nullptr, buf, sizeof buf);
  // A path that is too long is cut and the buffer size returned, so a full buffer is treated as
  // failure rather than as a shortened path.
  if (n == 0 || n >= sizeof buf) return std::string();
  return std::string(buf, n);
}

std::string ExeFolder() { return ExtractFilePath(ExeFile()); }

std::string CurrentFolder() {
  char buf[MAX_PATH + 1];
  DWORD n = ::GetCurrentDirectoryA(sizeof buf, buf);
  if (n == 0 || n > MAX_PATH) return std::string();
  return std::string(buf, n);
}

std::vector<std::string> FixedDrives() {
  std::vector<std::string> out;
  char buf[512];
  DWORD n = ::GetLogicalDriveStringsA(sizeof buf, buf);
  if (n == 0 || n > sizeof buf) return out;
  // The names lie one after another, each ended by a NUL, with an empty string closing the list.
  // From "C:\" the step is 3 + 1 bytes, which lands on the next drive.
  for (const char* p = buf; *p; p += std::strlen(p) + 1)
    if (::GetDriveTypeA(p) == DRIVE_FIXED) out.emplace_back(p);
  return out;
}

int64_t DiskFree(const std::string& Path) {
  // A path that is not an existing folder is measured by its parent. A bare file name leaves dir
  // empty, and the null passed then asks about the current drive.
  std::string dir =
      DirectoryExists(Path) ? IncludeTrailingPathDelimiter(Path) : ExtractFilePath(Path);
  ULARGE_INTEGER avail, total, freeBytes;
  if (!::GetDiskFreeSpaceExA(dir.empty() ? nullptr : dir.c_str(), &avail, &total, &freeBytes)) {
    Fail();
    return -1;
  }
  // The space open to the calling user, which a quota can make smaller than the free space of the
  // whole disk.
  return int64_t(avail.QuadPart);
}

}  // namespace rtl

namespace rtl {

int LastErrorCode() { return int(::GetLastError()); }
void ClearLastErrorCode() { ::SetLastError(0); }

// Access denied falls in with the sharing and lock violations, so writing to a read-only file is
// classed as InUse as well.
TErrorKind ClassifyError(int Code) {
  switch (DWORD(Code)) {
    case 0: return TErrorKind::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return TErrorKind::NotFound;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST: return TErrorKind::NotReady;
    case ERROR_TOO_MANY_OPEN_FILES: return TErrorKind::NoHandles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return TErrorKind::InUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return TErrorKind::DiskFull;
    default: return TErrorKind::Other;
  }
}

}  // namespace rtl
