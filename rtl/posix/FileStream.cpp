// TFileStream on a POSIX descriptor. Share modes are emulated with flock
// between streams that ask for them: exclusive and deny-read take an
// exclusive lock, deny-write a shared lock for reading and an exclusive one
// for writing; deny-none and compatibility take none.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "rtl/FileSys.h"
#include "rtl/Internal.h"
#include "rtl/Streams.h"

namespace {

int Fd(intptr_t h) { return static_cast<int>(h); }

int LockFor(uint16_t Mode, bool Writing) {
  switch (Mode & 0x00F0) {
    case fmShareExclusive:
    case fmShareDenyRead: return LOCK_EX;
    case fmShareDenyWrite: return Writing ? LOCK_EX : LOCK_SH;
    default: return 0;
  }
}

std::string Reason() { return rtl::LastErrorMessage(); }

}  // namespace

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : fileName_(FileName) {
  bool create = (Mode & fmCreate) == fmCreate;
  auto fail = [&]() { rtl::detail::ThrowOpenError(FileName, create); };
  if (rtl::detail::Faulted(create ? rtl::FaultPoint::Create : rtl::FaultPoint::Open, FileName))
    fail();
  int flags = O_CLOEXEC;
  bool writing = true;
  if (create) {
    flags |= O_RDWR | O_CREAT;
  } else {
    switch (Mode & 3) {
      case fmOpenWrite: flags |= O_WRONLY; break;
      case fmOpenReadWrite: flags |= O_RDWR; break;
      default:
        flags |= O_RDONLY;
        writing = false;
        break;
    }
  }
  int fd = ::open(FileName.c_str(), flags, 0666);
  if (fd < 0) {
    rtl::detail::RecordError(errno);
    fail();
  }
  // A folder is no file to stream, as on Windows.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    rtl::detail::RecordError(EISDIR);
    fail();
  }
  if (int lock = LockFor(Mode, writing)) {
    if (::flock(fd, lock | LOCK_NB) != 0) {
      int e = errno;
      ::close(fd);
      rtl::detail::RecordError(e);
      fail();
    }
  }
  // Truncate only once the lock is held, so a refused create leaves the file.
  if (create && ::ftruncate(fd, 0) != 0) {
    int e = errno;
    ::close(fd);
    rtl::detail::RecordError(e);
    fail();
  }
  handle_ = fd;
}

TFileStream::TCreateResult TFileStream::CreateNoFollow(const std::string& FileName, bool Absent,
                                                       std::unique_ptr<TFileStream>& Out) {
  Out.reset();
  if (rtl::detail::Faulted(rtl::FaultPoint::Create, FileName)) return TCreateResult::Failed;
  // Read and write as fmCreate; O_NONBLOCK keeps a pipe of that name from
  // holding the open up.
  const int base = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = -1;
  bool reopened = false;  // the exclusive create met a name made since
  if (Absent) {
    // Exclusive creation follows no link at all and needs no check after.
    fd = ::open(FileName.c_str(), base | O_EXCL, 0666);
    if (fd < 0 && errno != EEXIST) {
      rtl::detail::RecordError(errno);
      return TCreateResult::Failed;
    }
  }
  if (fd < 0) {
    reopened = true;
    fd = ::open(FileName.c_str(), base, 0666);
    if (fd < 0) {
      const int e = errno;
      // ELOOP is how O_NOFOLLOW refuses a symbolic link at the name.
      if (e == ELOOP) return TCreateResult::Link;
      rtl::detail::RecordError(e);
      return TCreateResult::Failed;
    }
    // An entry that was there already: only a regular file is replaced.
    struct stat st;
    const bool stated = ::fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
      const int e = !stated ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      ::close(fd);
      rtl::detail::RecordError(e);
      return TCreateResult::Failed;
    }
    if (st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
      const int e = errno;
      ::close(fd);
      rtl::detail::RecordError(e);
      return TCreateResult::Failed;
    }
  }
  Out.reset(new TFileStream(FileName, intptr_t(fd), TAdopt{}));
  Out->fresh_ = fd >= 0 && Absent && !reopened;
  return TCreateResult::Created;
}

TFileStream::TFileStream(const TFileStream& Other, TDuplicate) : fileName_(Other.fileName_) {
  int fd = ::fcntl(Fd(Other.handle_), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    rtl::detail::RecordError(errno);
    rtl::detail::ThrowOpenError(fileName_, false);
  }
  handle_ = fd;
}

TFileStream::~TFileStream() {
  if (handle_ >= 0) ::close(Fd(handle_));
}

namespace {

// Moves Count bytes in calls of at most 1 GiB, retrying interrupted ones;
// Call(done, chunk) is one system call for the bytes from done on. Returns
// the bytes moved; a failure is recorded and ends the transfer.
template <class TCall>
int64_t Chunked(int64_t Count, TCall Call) {
  int64_t done = 0;
  while (done < Count) {
    size_t chunk = size_t(std::min<int64_t>(Count - done, int64_t(1) << 30));
    ssize_t n = Call(done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) rtl::detail::RecordError(errno);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

}  // namespace

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  auto* p = static_cast<char*>(Buffer);
  return Chunked(Count, [&](int64_t done, size_t n) { return ::read(Fd(handle_), p + done, n); });
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (rtl::detail::Faulted(rtl::FaultPoint::Write, fileName_)) return 0;
  auto* p = static_cast<const char*>(Buffer);
  return Chunked(Count, [&](int64_t done, size_t n) { return ::write(Fd(handle_), p + done, n); });
}

int64_t TFileStream::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
  auto* p = static_cast<char*>(Buffer);
  return Chunked(Count, [&](int64_t done, size_t n) {
    return ::pread(Fd(handle_), p + done, n, off_t(Offset + done));
  });
}

int64_t TFileStream::WriteAt(int64_t Offset, const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (rtl::detail::Faulted(rtl::FaultPoint::Write, fileName_)) return 0;
  auto* p = static_cast<const char*>(Buffer);
  return Chunked(Count, [&](int64_t done, size_t n) {
    return ::pwrite(Fd(handle_), p + done, n, off_t(Offset + done));
  });
}

int64_t TFileStream::CopyRangeTo(int64_t Offset, TFileStream& Target, int64_t TargetOffset,
                                 int64_t Count) {
  if (Count <= 0) return 0;
  if (rtl::detail::Faulted(rtl::FaultPoint::Write, Target.fileName_)) return 0;
  int64_t done = 0;
  while (done < Count) {
    off_t in = off_t(Offset + done), out = off_t(TargetOffset + done);
    size_t chunk = size_t(std::min<int64_t>(Count - done, int64_t(1) << 30));
    ssize_t n = ::copy_file_range(Fd(handle_), &in, Fd(Target.handle_), &out, chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && done == 0 &&
        (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      // Not between these two files (another file system, an old kernel).
      return rtl::detail::CopyRangeBuffered(*this, Offset, Target, TargetOffset, Count);
    }
    if (n < 0) rtl::detail::RecordError(errno);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

bool TFileStream::OnMemoryFileSystem() const {
#ifdef __linux__
  struct statfs fs;
  return ::fstatfs(Fd(handle_), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
#else
  return false;
#endif
}

namespace {

// One FillFrom: the parts handed out, the bytes in place, the threads
// still at work. Parts are whole multiples of the page size, so each maps
// at its own offset.
class TParallelFill {
 public:
  TParallelFill(int Source, int64_t SourceOffset, int Target, int64_t Count)
      : source_(Source), sourceOffset_(SourceOffset), target_(Target), count_(Count) {}

  // 2 MiB: small enough to spread an 8 MiB file over four threads, large
  // enough that a part's map and unmap cost nothing beside its copy.
  static constexpr int64_t kPart = int64_t(2) << 20;

  // Runs the threads to the end; false when a part failed. Progress as for
  // FillFrom.
  bool Run(unsigned Threads, const std::function<void(int64_t)>& Progress) {
    const int64_t parts = (count_ + kPart - 1) / kPart;
    const unsigned want = unsigned(std::min<int64_t>(Threads, parts));
    std::vector<std::thread> threads;
    threads.reserve(want);
    for (unsigned i = 0; i < want; ++i) {
      try {
        threads.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // the threads the system gave do the parts
      }
    }
    if (threads.empty()) return false;
    std::exception_ptr thrown;
    {
      std::unique_lock<std::mutex> lock(lock_);
      running_ = unsigned(threads.size());
      int64_t told = 0;
      const auto untold = [&] { return Progress && !failed_ && done_ != told; };
      for (;;) {
        changed_.wait(lock, [&] { return running_ == 0 || untold(); });
        if (untold()) {
          told = done_;
          lock.unlock();
          try {
            Progress(told);
          } catch (...) {
            thrown = std::current_exception();
            stop_ = true;
          }
          lock.lock();
          if (thrown) break;
          continue;
        }
        if (running_ == 0) break;
      }
    }
    for (std::thread& t : threads) t.join();
    if (thrown) std::rethrow_exception(thrown);
    return !failed_ && done_ == count_;
  }

 private:
  void Work() {
    for (;;) {
      const int64_t at = next_.fetch_add(1) * kPart;
      if (at >= count_ || stop_) break;
      const int64_t n = std::min(kPart, count_ - at);
      if (!FillPart(at, size_t(n))) {
        stop_ = true;
        std::lock_guard<std::mutex> g(lock_);
        failed_ = true;
        break;
      }
      std::lock_guard<std::mutex> g(lock_);
      done_ += n;
      changed_.notify_one();
    }
    std::lock_guard<std::mutex> g(lock_);
    --running_;
    changed_.notify_one();
  }

  // The part's pages are made by the reads' copies into the mapping; a
  // page the file system cannot give (full, over its size) ends that read
  // short instead of raising SIGBUS, since the fault is the kernel's own.
  bool FillPart(int64_t At, size_t N) {
    void* map = ::mmap(nullptr, N, PROT_READ | PROT_WRITE, MAP_SHARED, target_, off_t(At));
    if (map == MAP_FAILED) return false;
    auto* p = static_cast<char*>(map);
    size_t got = 0;
    while (got < N && !stop_) {
      const ssize_t r =
          ::pread(source_, p + got, N - got, off_t(sourceOffset_ + At + int64_t(got)));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += size_t(r);
    }
    ::munmap(map, N);
    return got == N;
  }

  const int source_;
  const int64_t sourceOffset_;
  const int target_;
  const int64_t count_;
  std::atomic<int64_t> next_{0};  // the next part's number
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::condition_variable changed_;  // a part done, or a thread ended
  int64_t done_ = 0;                 // bytes in place (under lock_)
  unsigned running_ = 0;             // threads not yet ended (under lock_)
  bool failed_ = false;              // a part could not be filled (under lock_)
};

}  // namespace

TFileStream::TFillResult TFileStream::FillFrom(const TFileStream& Source, int64_t SourceOffset,
                                               int64_t Count, unsigned Threads,
                                               const std::function<void(int64_t)>& Progress) {
  if (Count <= 0 || Threads == 0 || SourceOffset < 0) return TFillResult::Declined;
  if (rtl::detail::Faulted(rtl::FaultPoint::Write, fileName_)) return TFillResult::WriteFailed;
  const int fd = Fd(handle_);
  struct stat st, src;
  // A shared mapping needs the file open for reading as well as writing.
  if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR || ::fstat(fd, &st) != 0 ||
      !S_ISREG(st.st_mode) || st.st_size != 0 || ::lseek(fd, 0, SEEK_CUR) != 0 ||
      ::fstat(Fd(Source.handle_), &src) != 0 || SourceOffset > int64_t(src.st_size) ||
      Count > int64_t(src.st_size) - SourceOffset)
    return TFillResult::Declined;
  // Only the size is set here; a file system over its space refuses the
  // pages later, inside the reads.
  if (::ftruncate(fd, off_t(Count)) != 0) return TFillResult::Declined;
  TParallelFill fill(Fd(Source.handle_), SourceOffset, fd, Count);
  bool filled = false;
  try {
    filled = fill.Run(Threads, Progress);
  } catch (...) {
    (void)!::ftruncate(fd, 0);
    throw;
  }
  if (!filled) {
    // Whatever parts were made are given back; the caller starts afresh.
    (void)!::ftruncate(fd, 0);
    return TFillResult::Declined;
  }
  ::lseek(fd, off_t(Count), SEEK_SET);
  return TFillResult::Filled;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(Fd(handle_), off_t(Offset), whence);
  if (r < 0) rtl::detail::RecordError(errno);
  return int64_t(r);
}

int64_t TFileStream::Size() {
  struct stat st;
  if (::fstat(Fd(handle_), &st) != 0) {
    rtl::detail::RecordError(errno);
    return -1;
  }
  return int64_t(st.st_size);
}

void TFileStream::SetSize(int64_t NewSize) {
  if (rtl::detail::Faulted(rtl::FaultPoint::SetSize, fileName_) ||
      ::ftruncate(Fd(handle_), off_t(NewSize)) != 0) {
    if (errno) rtl::detail::RecordError(errno);
    throw EWriteError("Stream write error. " + Reason());
  }
  if (Position() > NewSize) Seek(NewSize, soBeginning);
}

void TFileStream::Flush() {
  if (rtl::detail::Faulted(rtl::FaultPoint::Flush, fileName_) || ::fsync(Fd(handle_)) != 0) {
    if (errno) rtl::detail::RecordError(errno);
    throw EWriteError("Stream write error. " + Reason());
  }
}

bool TFileStream::Identity(TFileIdentity& Out) const {
  struct stat st;
  if (::fstat(Fd(handle_), &st) != 0) return false;
  constexpr int64_t kNs = 1000000000;
  Out.Volume = uint64_t(st.st_dev);
  Out.Index = uint64_t(st.st_ino);
  Out.Size = uint64_t(st.st_size);
  Out.Written = int64_t(st.st_mtim.tv_sec) * kNs + st.st_mtim.tv_nsec;
  Out.Changed = int64_t(st.st_ctim.tv_sec) * kNs + st.st_ctim.tv_nsec;
  return true;
}

// --- TFileView ------------------------------------------------------------

void TFileView::Release() {
  if (map_) ::munmap(map_, mapLength_);
  map_ = nullptr;
  mapLength_ = 0;
  copy_.reset();
  data_ = nullptr;
  size_ = 0;
}

bool TFileView::Map(TFileStream& File, int64_t Offset, int64_t Count) {
  struct stat st;
  const int fd = Fd(File.handle_);
  if (Count == 0 || ::fstat(fd, &st) != 0 || Offset + Count > st.st_size) return false;
  const int64_t page = ::sysconf(_SC_PAGESIZE);
  const int64_t start = Offset - Offset % page;
  const size_t length = size_t(Offset + Count - start);
  void* m = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, off_t(start));
  if (m == MAP_FAILED) return false;
  map_ = m;
  mapLength_ = length;
  data_ = static_cast<const uint8_t*>(m) + (Offset - start);
  return true;
}
