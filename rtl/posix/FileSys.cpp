// File-system services on POSIX. Lookups behave as on Windows: wildcard and
// exact-name lookups ignore letter case (an exact name that exists as given
// is taken as it stands), and the entries come back with their stored names.
#include "rtl/FileSys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#include "rtl/Internal.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/posix/Unicode.h"

namespace rtl {
namespace detail {

// errno is the store of the last error code: CurrentErrorCode and LastErrorCode read it back,
// while the message text is kept beside it. Code comes by value, so a caller may pass errno
// itself.
void RecordError(int Code) {
  errno = Code;
  SetLastErrorMessage(SysErrorMessage(Code));
}

int CurrentErrorCode() { return errno; }

const int kDiskFullError = ENOSPC;
const int kAccessDeniedError = EACCES;

bool IsExistsError(int Code) { return Code == EEXIST; }

// Makes an empty file and returns 0, or the errno code. O_EXCL joins the existence test and the
// creation in one step: an existing file is left untouched and gives EEXIST, which IsExistsError
// recognises.
int CreateNewFile(const std::string& Path) {
  // The caller takes 0 for success, so a simulated failure counts only if errno holds its code by
  // now.
  if (Faulted(FaultPoint::Create, Path)) return errno;
  // Working files may hold a database's deciphered contents.
  int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Taken at once, since building the message may call library functions that change errno.
    int e = errno;
    RecordError(e);
    return e;
  }
  ::close(fd);
  return 0;
}

// Handle is set only for Opened; the caller then owns the descriptor and gives it up through
// CloseLockFile.
TLockOpen OpenLockFile(const std::string& Path, intptr_t& Handle) {
  // Other users of a shared database may lock it too: a plain create's mode.
  int fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // The second try has no O_CREAT, so it can only open what is there. On a read-only file system
  // without the lock file the first open gives EROFS and the second ENOENT, which comes out as
  // NoFile, not Failed.
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT))
    fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);  // flock needs no write access
  if (fd < 0) {
    int e = errno;
    RecordError(e);
    return e == ENOENT ? TLockOpen::NoFile : TLockOpen::Failed;
  }
  Handle = fd;
  return TLockOpen::Opened;
}

// Returns 1 when the lock is taken, 0 when someone else holds it and -1 on an error; it does not
// wait. A flock lock belongs to the open file description, so a second OpenLockFile of the same
// file conflicts even within one process.
int TryLockFile(intptr_t Handle) {
  for (;;) {
    if (::flock(int(Handle), LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return 0;
    RecordError(errno);
    return -1;
  }
}

// The explicit unlock frees the lock even if a forked child still has a copy of the descriptor;
// close alone would leave it held until the last copy is closed.
void CloseLockFile(intptr_t Handle) {
  ::flock(int(Handle), LOCK_UN);
  ::close(int(Handle));
}

}  // namespace detail

namespace {

// Call it straight after the failed system call: another library call in between could replace the
// errno it records.
bool Fail() {
  detail::RecordError(errno);
  return false;
}

// A file time counts units of 100 ns, so finer digits are cut off: 250 ns becomes 2 ticks.
TFileTime ToFileTime(const struct timespec& ts) {
  return UnixTimeToFileTime(ts.tv_sec) + ts.tv_nsec / 100;
}

struct timespec ToTimespec(TFileTime t) {
  int64_t ticks = t - kUnixEpochFileTimeSecs * 10000000LL;
  int64_t sec = ticks / 10000000LL, rem = ticks % 10000000LL;
  // Division rounds toward zero, but tv_nsec must not be negative. One tick before 1970 gives sec
  // 0 and rem -1, which becomes sec -1 and rem 9999999, that is 999999900 ns.
  if (rem < 0) {
    rem += 10000000LL;
    --sec;
  }
  struct timespec ts;
  ts.tv_sec = time_t(sec);
  ts.tv_nsec = long(rem * 100);
  return ts;
}

// Fills Rec from the entry at Path (following links) under the name Name.
bool StatEntry(const std::string& Path, const std::string& Name, TSearchRec& Rec) {
  struct statx sx;
  // statx is used because plain stat has no birth time. A link whose target is missing fails here;
  // errno is left for the caller to record.
  if (::statx(AT_FDCWD, Path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  auto ts = [](const struct statx_timestamp& t) {
    struct timespec s;
    s.tv_sec = time_t(t.tv_sec);
    s.tv_nsec = long(t.tv_nsec);
    return s;
  };
  Rec.Name = Name;
  bool dir = S_ISDIR(sx.stx_mode);
  Rec.Size = dir ? 0 : int64_t(sx.stx_size);
  Rec.Attr = dir ? faDirectory : faArchive;
  // Only the owner's write bit counts, whoever runs the process; FileSetAttr gives back that same
  // bit.
  if (!(sx.stx_mode & S_IWUSR)) Rec.Attr |= faReadOnly;
  if (!Name.empty() && Name[0] == '.') Rec.Attr |= faHidden;
  Rec.LastWriteTime = ToFileTime(ts(sx.stx_mtime));
  Rec.LastAccessTime = ToFileTime(ts(sx.stx_atime));
  // Without a birth time the last change of the inode is the best stand-in.
  Rec.CreationTime = ToFileTime(ts((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime));
  return true;
}

bool HasWildcard(const std::string& S) { return S.find_first_of("*?") != std::string::npos; }

std::string Fold(const std::string& S) { return detail::MapCase(S, detail::CaseMap::Fold); }

}  // namespace

std::string SysErrorMessage(int Code) {
  char buf[256];
  // Keeps the text an empty string if the call writes nothing.
  buf[0] = 0;
  // The GNU strerror_r returns its text; the XSI one fills buf.
  auto r = strerror_r(Code, buf, sizeof buf);
  if constexpr (std::is_same_v<decltype(r), char*>)
    return r ? std::string(r) : std::string(buf);
  else
    return std::string(buf);
}

// The result tells whether the lookup could be carried out, not whether it found something: a
// readable folder without a match returns true with ENOENT recorded. Visit returns false to end
// the scan early.
bool ForEachEntry(const std::string& Pattern, const std::function<bool(const TSearchRec&)>& Visit) {
  std::string folder = ExtractFilePath(Pattern);
  std::string mask = ExtractFileName(Pattern);
  std::string dirPath = folder.empty() ? std::string(".") : folder;
  if (mask.empty()) {
    detail::RecordError(ENOENT);
    return false;
  }
  TSearchRec rec;
  if (!HasWildcard(mask)) {
    // The name as given wins; else the one entry equal to it but for case.
    if (StatEntry(folder + mask, mask, rec)) {
      Visit(rec);
      return true;
    }
  }
  // Owning the stream here closes it on each way out, also when Visit throws.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dirPath.c_str()), ::closedir);
  if (!dir) return Fail();
  std::string foldedMask = Fold(mask);
  bool any = false;
  while (struct dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string folded = Fold(name);
    // Both sides are folded, so a request for "Data.bin" matches a stored "DATA.BIN".
    bool match =
        HasWildcard(mask) ? detail::WildcardMatchFolded(folded, foldedMask) : folded == foldedMask;
    // An entry that is deleted during the scan, or a link without a target, is passed over instead
    // of ending the scan.
    if (!match || !StatEntry(folder + name, name, rec)) continue;
    any = true;
    if (!Visit(rec)) break;
  }
  if (!any) detail::RecordError(ENOENT);
  return true;
}

// Whatever is not a folder counts, so /dev/null exists here while FileIsRegular refuses it.
bool FileExists(const std::string& Path) {
  struct stat st;
  return ::stat(Path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileIsRegular(const std::string& Path) {
  struct stat st;
  return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& Path) {
  struct stat st;
  return ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// LastWrite and Size are left alone on failure.
bool FileStamp(const std::string& Path, TFileTime& LastWrite, int64_t& Size) {
  TSearchRec r;
  if (!StatEntry(Path, ExtractFileName(Path), r)) return Fail();
  LastWrite = r.LastWriteTime;
  Size = r.Size;
  return true;
}

// The trailing delimiter goes first, or the name would be empty and a folder given as
// "/home/.cfg/" would not show as hidden. -1 means failure.
int32_t FileGetAttr(const std::string& Path) {
  TSearchRec r;
  if (!StatEntry(Path, ExtractFileName(ExcludeTrailingPathDelimiter(Path)), r)) {
    detail::RecordError(errno);
    return -1;
  }
  return int32_t(r.Attr);
}

bool FileSetAttr(const std::string& Path, uint32_t Attr) {
  // Only read-only has a POSIX meaning: it takes away every write permission;
  // clearing it gives the owner write permission back.
  if (detail::Faulted(FaultPoint::SetAttr, Path)) return false;
  struct stat st;
  if (::stat(Path.c_str(), &st) != 0) return Fail();
  // Drops the file type but keeps the set-id and sticky bits. Setting read-only turns 0664 into
  // 0444; clearing it then gives 0644, as the group's bit is not remembered.
  mode_t mode = st.st_mode & 07777;
  mode =
      (Attr & faReadOnly) ? mode_t(mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : mode_t(mode | S_IWUSR);
  // With nothing to change chmod is not called, so a user who does not own the file still succeeds
  // when the wanted state already holds.
  if (mode != (st.st_mode & 07777) && ::chmod(Path.c_str(), mode) != 0) return Fail();
  return true;
}

bool FileGetTimes(const std::string& Path, TFileTime& Creation, TFileTime& LastAccess,
                  TFileTime& LastWrite) {
  TSearchRec r;
  if (!StatEntry(Path, ExtractFileName(Path), r)) return Fail();
  Creation = r.CreationTime;
  LastAccess = r.LastAccessTime;
  LastWrite = r.LastWriteTime;
  return true;
}

bool FileSetTimes(const std::string& Path, TFileTime Creation, TFileTime LastAccess,
                  TFileTime LastWrite) {
  // POSIX has no settable creation time; it is left as it is.
  (void)Creation;
  if (detail::Faulted(FaultPoint::SetTimes, Path)) return false;
  struct timespec ts[2];
  // A zero time means "leave as it is", which UTIME_OMIT tells the kernel.
  ts[0] = LastAccess ? ToTimespec(LastAccess) : timespec{0, UTIME_OMIT};
  ts[1] = LastWrite ? ToTimespec(LastWrite) : timespec{0, UTIME_OMIT};
  if (::utimensat(AT_FDCWD, Path.c_str(), ts, 0) != 0) return Fail();
  return true;
}

}  // namespace rtl

// Goes through the open handle, so it reaches the stream's file even after a rename. Call it after
// the last write, since a later write moves the write time again.
bool TFileStream::SetTimes(TFileTime Creation, TFileTime LastAccess, TFileTime LastWrite) {
  (void)Creation;
  if (rtl::detail::Faulted(rtl::FaultPoint::SetTimes, fileName_)) return false;
  struct timespec ts[2];
  ts[0] = LastAccess ? rtl::ToTimespec(LastAccess) : timespec{0, UTIME_OMIT};
  ts[1] = LastWrite ? rtl::ToTimespec(LastWrite) : timespec{0, UTIME_OMIT};
  if (::futimens(static_cast<int>(handle_), ts) != 0) return rtl::Fail();
  return true;
}

namespace {

// The process's file creation mask as /proc tells it (Linux), read once;
// -1 where it cannot be known without changing it.
int CreationMask() {
  // A mask changed after the first call is not noticed.
  static const int mask = [] {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    int m = -1;
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "Umask:", 6) == 0) m = int(std::strtol(line + 6, nullptr, 8));
    std::fclose(f);
    return m;
  }();
  return mask;
}

}  // namespace

bool TFileStream::SetReadOnly(bool ReadOnly) {
  if (rtl::detail::Faulted(rtl::FaultPoint::SetAttr, fileName_)) return false;
  // A file this stream made has the default mode, 0666 less the mask: when
  // that leaves the owner write permission, "not read-only" holds already.
  const int mask = fresh_ && !ReadOnly ? CreationMask() : -1;
  // With mask 022 the owner's bit 0200 is not masked out, so no system call is needed. An unknown
  // mask (-1) or one such as 0222 goes on to fstat.
  if (mask >= 0 && (mask & S_IWUSR) == 0) return true;
  const int fd = static_cast<int>(handle_);
  struct stat st;
  if (::fstat(fd, &st) != 0) return rtl::Fail();
  mode_t mode = st.st_mode & 07777;
  mode = ReadOnly ? mode_t(mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : mode_t(mode | S_IWUSR);
  if (mode != (st.st_mode & 07777) && ::fchmod(fd, mode) != 0) return rtl::Fail();
  return true;
}

namespace rtl {

bool RemoveFile(const std::string& Path) {
  if (detail::Faulted(FaultPoint::Remove, Path)) return false;
  if (::unlink(Path.c_str()) != 0) return Fail();
  return true;
}

bool RenameFile(const std::string& OldPath, const std::string& NewPath) {
  if (detail::Faulted(FaultPoint::Rename, OldPath)) return false;
  // The kernel refuses an existing NewPath and renames in one step, so no other process can slip a
  // file in between.
  if (::renameat2(AT_FDCWD, OldPath.c_str(), AT_FDCWD, NewPath.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // These two codes mean that the flag or the call is not supported; others, such as EEXIST, are
  // real failures.
  if (errno != EINVAL && errno != ENOSYS) return Fail();
  // File systems without the no-replace flag: check, then rename.
  struct stat st;
  // lstat, so that a link without a target also counts as taking the name.
  if (::lstat(NewPath.c_str(), &st) == 0) {
    detail::RecordError(EEXIST);
    return false;
  }
  if (::rename(OldPath.c_str(), NewPath.c_str()) != 0) return Fail();
  return true;
}

bool CopyFileTo(const std::string& Source, const std::string& Target, bool FailIfExists) {
  if (detail::Faulted(FaultPoint::Copy, Target)) return false;
  int in = ::open(Source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail();
  struct stat st;
  if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(in);
    detail::RecordError(e);
    return false;
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (FailIfExists ? O_EXCL : O_TRUNC);
  // The mode applies only to a target made here, and less the creation mask; an existing one keeps
  // its own.
  int out = ::open(Target.c_str(), flags, st.st_mode & 0777);
  if (out < 0) {
    // Saved before close, which may change errno, and recorded after it.
    int e = errno;
    ::close(in);
    detail::RecordError(e);
    return false;
  }
  std::unique_ptr<char[]> buf(new char[1 << 16]);
  int err = 0;
  for (;;) {
    ssize_t n = ::read(in, buf.get(), 1 << 16);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    // write may take less than it was given: if 40000 of 65536 bytes go out, the next round writes
    // the remaining 25536.
    for (ssize_t done = 0; done < n && !err;) {
      ssize_t w = ::write(out, buf.get() + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0)
        err = errno;
      else
        done += w;
    }
    if (err) break;
  }
  // A copy keeps the source's times, as on Windows.
  struct timespec ts[2] = {st.st_atim, st.st_mtim};
  // Must follow the last write, which would set the time anew. Failing to set the times does not
  // fail the copy.
  if (!err) ::futimens(out, ts);
  // Some file systems report a failed write only at close, so its result counts unless an earlier
  // error is already held.
  if (::close(out) != 0 && !err) err = errno;
  ::close(in);
  if (err) {
    ::unlink(Target.c_str());
    detail::RecordError(err);
    return false;
  }
  return true;
}

namespace {

// Makes the last level only; a missing parent is an error.
bool MakeFolder(const std::string& Path, mode_t Mode) {
  if (detail::Faulted(FaultPoint::Create, Path)) return false;
  if (::mkdir(ExcludeTrailingPathDelimiter(Path).c_str(), Mode) != 0) return Fail();
  return true;
}

}  // namespace

bool CreateFolder(const std::string& Path) { return MakeFolder(Path, 0777); }
bool CreatePrivateFolder(const std::string& Path) { return MakeFolder(Path, 0700); }

bool RemoveFolder(const std::string& Path) {
  if (detail::Faulted(FaultPoint::Remove, Path)) return false;
  if (::rmdir(ExcludeTrailingPathDelimiter(Path).c_str()) != 0) return Fail();
  return true;
}

// A rename over an open file leaves its descriptors on the old contents, so ReplaceFile works
// while Target is open.
bool OpenFilesSurviveReplace() { return true; }

bool CopyFileAccess(const std::string& From, const std::string& To) {
  mode_t mode;
  struct stat st;
  if (::stat(From.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // Without From, To gets the mode of a newly made plain file: mask 022 gives 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::chmod(To.c_str(), mode) != 0) return Fail();
  return true;
}

bool ReplaceFile(const std::string& Source, const std::string& Target) {
  if (detail::Faulted(FaultPoint::Replace, Target)) return false;
  int fd = ::open(Source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail();
  // The contents must reach the device before the rename; otherwise a crash could leave Target's
  // name on a file whose data was never written.
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    detail::RecordError(e);
    return false;
  }
  ::close(fd);
  if (::rename(Source.c_str(), Target.c_str()) != 0) return Fail();
  // The new directory entry reaches the device with a flush of its folder.
  std::string folder = ExtractFilePath(Target);
  int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename has already happened, so trouble with the folder flush does not turn the result
  // into a failure.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

// Replaces Target in one step like ReplaceFile, but without flushes, so it is quicker and does not
// promise to outlast a power cut.
bool RenameOver(const std::string& Source, const std::string& Target) {
  if (detail::Faulted(FaultPoint::Replace, Target)) return false;
  return ::rename(Source.c_str(), Target.c_str()) == 0 || Fail();
}

// An empty TMPDIR counts as unset. The result ends in a delimiter, or is empty when the folder
// does not exist.
std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = t && *t ? t : "/tmp";
  return DirectoryExists(dir) ? IncludeTrailingPathDelimiter(dir) : std::string();
}

std::string ExeFile() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink adds no NUL and cuts silently, so a full buffer may hold a shortened path and is
  // refused.
  if (n <= 0 || size_t(n) >= buf.size()) return std::string();
  buf.resize(size_t(n));
  return buf;
}

std::string ExeFolder() { return ExtractFilePath(ExeFile()); }

std::string CurrentFolder() {
  std::string buf(4096, '\0');
  if (!::getcwd(buf.data(), buf.size())) return std::string();
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

std::vector<std::string> FixedDrives() { return {"/"}; }

int64_t DiskFree(const std::string& Path) {
  struct statvfs v;
  if (::statvfs(Path.c_str(), &v) != 0) {
    detail::RecordError(errno);
    return -1;
  }
  // f_bavail leaves out blocks reserved for the superuser and counts in f_frsize units: 1000
  // blocks of 4096 give 4096000 bytes.
  return int64_t(v.f_bavail) * int64_t(v.f_frsize);
}

}  // namespace rtl

namespace rtl {

int LastErrorCode() { return errno; }
// Successful calls generally leave errno alone, so an old code stays visible until it is cleared.
void ClearLastErrorCode() { errno = 0; }

// Refused permission and a read-only file system share InUse with real locks, and an exhausted
// quota counts as a full disk.
TErrorKind ClassifyError(int Code) {
  switch (Code) {
    case 0: return TErrorKind::None;
    case ENOENT:
    case ENOTDIR: return TErrorKind::NotFound;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
    case EIO: return TErrorKind::NotReady;
    case EMFILE:
    case ENFILE: return TErrorKind::NoHandles;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
    case EROFS: return TErrorKind::InUse;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return TErrorKind::DiskFull;
    default: return TErrorKind::Other;
  }
}

}  // namespace rtl
