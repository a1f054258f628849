#include "extract/WriteBehind.h"

#include <exception>
#include <system_error>

#include "rtl/FileSys.h"
#include "rtl/LinkSafe.h"
#include "rtl/Streams.h"

void TBehindFile::Write() {
  std::unique_ptr<TFileStream> out;
  TFileStream::TCreateResult r = TFileStream::CreateNoFollow(Path, Absent, out);
  if (r == TFileStream::TCreateResult::Link) {
    // The host accepted replacing what is there: the link goes, never
    // written through.
    if (!rtl::RemoveLink(Path)) {
      Result = TResult::LinkKept;
      Error = rtl::LastErrorMessage();
      return;
    }
    r = TFileStream::CreateNoFollow(Path, true, out);
  }
  if (r != TFileStream::TCreateResult::Created) {
    Result = TResult::CreateFailed;
    Error = rtl::LastErrorMessage();
    return;
  }
  Created = true;
  if (Size && out->Write(Data.get(), int64_t(Size)) != int64_t(Size)) {
    Result = TResult::WriteFailed;
    Error = rtl::LastErrorMessage();
    if (!StampShort) return;
  }
  // Through the handle, after the last write, as the run's own close does.
  if (LastWrite) out->SetTimes(0, 0, LastWrite);
  constexpr uint32_t kDosAttrBits =
      rtl::faReadOnly | rtl::faHidden | rtl::faSysFile | rtl::faArchive;
  const bool byHandle = Attr >= 0 && out->SetReadOnly((Attr & rtl::faReadOnly) != 0);
  out.reset();
  if (Attr >= 0 && !byHandle) rtl::FileSetAttr(Path, uint32_t(Attr) & kDosAttrBits);
}

TWritePool::TWritePool(unsigned Workers, size_t MaxBytes) : maxBytes_(MaxBytes) {
  threads_.reserve(Workers);
  // A thread the system refuses leaves the pool with those it has (maybe
  // none: Workers() tells).
  try {
    for (unsigned i = 0; i < Workers; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  }
}

TWritePool::~TWritePool() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
    queue_.clear();
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void TWritePool::Submit(TBehindFile& F) {
  std::unique_lock<std::mutex> g(lock_);
  // One file larger than the bound still goes, alone.
  if (inFlight_ != 0 && inFlight_ + F.Size > maxBytes_) {
    if (idle_ > 0) work_.notify_all();
    done_.wait(g, [&] { return inFlight_ == 0 || inFlight_ + F.Size <= maxBytes_; });
  }
  inFlight_ += F.Size;
  queue_.push_back(&F);
  // A sleeping worker is woken for a batch, not for each file: a wake-up
  // costs about what writing a small file does. Those awake take files
  // until none is left.
  const bool wake = idle_ > 0 && queue_.size() >= kWakeBatch;
  g.unlock();
  if (wake) work_.notify_one();
}

bool TWritePool::IsDone(const TBehindFile& F) { return F.Done.load(std::memory_order_acquire); }

void TWritePool::Wait(const TBehindFile& F) {
  std::unique_lock<std::mutex> g(lock_);
  if (F.Done.load(std::memory_order_relaxed)) return;
  // Whatever is queued is wanted now.
  if (idle_ > 0) work_.notify_all();
  done_.wait(g, [&] { return F.Done.load(std::memory_order_relaxed); });
}

void TWritePool::Work() {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    if (!stop_ && queue_.empty()) {
      ++idle_;
      work_.wait(g, [&] { return stop_ || !queue_.empty(); });
      --idle_;
    }
    if (stop_) return;
    TBehindFile* f = queue_.front();
    queue_.pop_front();
    g.unlock();
    const size_t size = f->Size;
    try {
      f->Write();
    } catch (const std::exception& e) {
      // Out of memory in the system's layer: the file is not intact.
      f->Result = TBehindFile::TResult::WriteFailed;
      f->Error = e.what();
    }
    g.lock();
    f->Done.store(true, std::memory_order_release);
    inFlight_ -= size;
    done_.notify_all();
  }
}
