// File-system services. Every call takes paths in the platform's form
// (see rtl/Paths.h). Calls returning bool leave the operating system's
// reason in LastErrorMessage() on failure.
//
// POSIX notes: names are compared without regard to case when a wildcard
// or an exact name is looked up and no entry of exactly that name exists
// (the lookups behave as on Windows); attributes map to faReadOnly (no
// owner write permission), faHidden (name starts with '.'), faDirectory
// and faArchive (every regular file).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/DateTime.h"

// <windows.h> defines ReplaceFile as a macro for ReplaceFileA/W. Included
// before this header, the macro is taken back here; included after it, a
// call of rtl::ReplaceFile becomes one of the aliases at the end.
#ifdef ReplaceFile
#undef ReplaceFile
#endif

namespace rtl {

enum : uint32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
  faAnyFile = 0x3F,
  // Reported by Windows only (TSearchRec::Attr and FileGetAttr keep every
  // bit the system gives).
  faTemporary = 0x100,
  faCompressed = 0x800,
};

struct TSearchRec {
  std::string Name;  // as stored by the file system (long name, stored case)
  int64_t Size = 0;
  uint32_t Attr = 0;
  TFileTime CreationTime = 0;  // UTC, full resolution
  TFileTime LastAccessTime = 0;
  TFileTime LastWriteTime = 0;
};

// The reason of the last failed call on this thread, in the system's words.
std::string LastErrorMessage();
// Makes Message this thread's last failure reason: a failure met on another
// thread, told on this one.
void TellLastError(const std::string& Message);
// The system's text for an error code (errno / GetLastError).
std::string SysErrorMessage(int Code);

// The platform's code of the last failure (errno / GetLastError; 0: none
// known) and a way to clear it before a call that may fail without one.
int LastErrorCode();
void ClearLastErrorCode();
// What a platform error code means, in the terms callers name causes by.
enum class TErrorKind { None, NotFound, NotReady, NoHandles, InUse, DiskFull, Other };
TErrorKind ClassifyError(int Code);

// Looks up the first entry matching Pattern (a path whose last component may
// hold * and ?), including hidden, system and folder entries. "." and ".."
// are never returned.
bool FindEntry(const std::string& Pattern, TSearchRec& Rec);
// Calls Visit for each entry matching Pattern until it returns false.
// Returns false when the folder could not be read.
bool ForEachEntry(const std::string& Pattern, const std::function<bool(const TSearchRec&)>& Visit);

bool FileExists(const std::string& Path);  // a file, not a folder
// A file whose bytes can be read without waiting for a writer: POSIX rules
// out pipes, sockets and devices (opening a pipe blocks until a writer
// comes); on Windows the same as FileExists.
bool FileIsRegular(const std::string& Path);
bool DirectoryExists(const std::string& Path);  // a folder
// The file's last write time as a local DOS date-time, or -1.
int32_t FileAge(const std::string& Path);
// Full-resolution last write time (UTC) and size; false when missing.
bool FileStamp(const std::string& Path, TFileTime& LastWrite, int64_t& Size);

// Attributes: -1 when the entry is missing.
int32_t FileGetAttr(const std::string& Path);
bool FileSetAttr(const std::string& Path, uint32_t Attr);
// Times (UTC). A zero time is left unchanged by FileSetTimes.
bool FileGetTimes(const std::string& Path, TFileTime& Creation, TFileTime& LastAccess,
                  TFileTime& LastWrite);
bool FileSetTimes(const std::string& Path, TFileTime Creation, TFileTime LastAccess,
                  TFileTime LastWrite);

bool RemoveFile(const std::string& Path);
// Fails when NewPath exists.
bool RenameFile(const std::string& OldPath, const std::string& NewPath);
// Copies Source over Target (created or truncated); FailIfExists refuses an
// existing Target.
bool CopyFileTo(const std::string& Source, const std::string& Target, bool FailIfExists);
bool CreateFolder(const std::string& Path);
// Creates the folder Path for its owner alone: POSIX mode 0700; on Windows
// the access its parent passes on (in the user's profile, the user's own).
bool CreatePrivateFolder(const std::string& Path);
// Creates every missing folder of Path; true when Path is a folder afterwards.
bool ForceFolders(const std::string& Path);
bool RemoveFolder(const std::string& Path);
// Replaces Target by Source in one step: Source is flushed to the device,
// then renamed over Target (MoveFileEx with replace and write-through on
// Windows; rename plus a flush of the folder on POSIX). Source and Target
// must be on the same volume. On failure both files stay as they were.
bool ReplaceFile(const std::string& Source, const std::string& Target);
// Renames Source over Target in one step, flushing nothing: for files whose
// loss or damage in a crash is harmless. Same volume; on failure both stay.
bool RenameOver(const std::string& Source, const std::string& Target);

// Whether a file held open keeps its contents for the holder when another
// process replaces its name (POSIX: the name moves to another file, the open
// one lives on). False on Windows, where a file held open cannot be replaced
// by others at all, so no file may be held open for long.
bool OpenFilesSurviveReplace();

// An exclusive lock on a lock file, by the platform's file lock (flock on
// POSIX, LockFileEx on Windows). Advisory: it binds only the programs that
// take it, and keeps no one from reading, renaming or replacing any other
// file. Two TFileLock objects exclude each other even within one process.
// The lock ends with Release, the object or the process.
//
// The lock file is created empty when missing and never removed: a holder
// that removed it would let a waiter that had already opened the old file
// take the lock on it while a newcomer creates a new file of that name and
// locks that one, two holders at once. An empty file left behind is the
// price of that.
class TFileLock {
 public:
  enum class TResult {
    Locked,  // held now
    Busy,    // another holder kept it for the whole wait
    // The lock file is missing and its folder takes no new file (a
    // read-only or missing folder): nothing can be written there either,
    // so there is nothing to lock against.
    NoFile,
    Failed,  // any other failure; the reason is in LastErrorMessage()
  };

  TFileLock() = default;
  ~TFileLock() { Release(); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Opens Path (creating it when missing) and takes the lock, trying again
  // until TimeoutMs milliseconds have passed (0: one try).
  // REQUIRES: !Held().
  TResult Acquire(const std::string& Path, int TimeoutMs);
  void Release();
  bool Held() const { return handle_ != kNone; }

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;  // the open lock file (fd / HANDLE)
};

// The temporary folder with its trailing delimiter, or empty.
std::string TempFolder();
// Creates an empty file PREFIX + 4 hexadecimal digits + ".TMP" in Folder
// (the temporary folder when empty) exclusively, so no two callers get the
// same name; returns its full name, or empty when none could be made.
// Prefix: up to 3 characters. The file is private, as CreatePrivateFile's.
std::string MakeWorkFile(const std::string& Prefix, const std::string& Folder = "");

// Creates an empty file Path exclusively (false when it exists or cannot be
// made), readable and writable by its owner only: POSIX mode 0600; on
// Windows the creator's default access, which in the user's temporary
// folder is the user's own.
bool CreatePrivateFile(const std::string& Path);
// Gives To the access permissions of From (POSIX mode bits), or when From
// is missing those of a file newly created by a plain open (0666 less the
// umask). On Windows a file takes the access of its folder and nothing is
// done.
bool CopyFileAccess(const std::string& From, const std::string& To);

// The running executable's full path (empty when the system gives none).
std::string ExeFile();
// The folder of the running executable, with its trailing delimiter.
std::string ExeFolder();
// The current folder, without a trailing delimiter (except at a root).
std::string CurrentFolder();

// Drives, where the platform has them: roots such as "C:\" (POSIX: "/").
std::vector<std::string> FixedDrives();
// Free bytes for the volume holding Path, or -1.
int64_t DiskFree(const std::string& Path);

#ifdef _WIN32
inline bool ReplaceFileA(const std::string& Source, const std::string& Target) {
  return ReplaceFile(Source, Target);
}
inline bool ReplaceFileW(const std::string& Source, const std::string& Target) {
  return ReplaceFile(Source, Target);
}
#endif

}  // namespace rtl
