#include "kvx/DataWorkFile.h"

#include <algorithm>
#include <cstring>

#include "kvx/BFStream.h"
#include "rtl/FileSys.h"

namespace kvx {

void TDataWorkFile::Open(const std::string& Name) {
  file_.reset();
  name_ = Name;
  deferred_ = false;
  file_ = OpenFileStream(Name, fmOpenReadWrite | fmShareExclusive, msgFileNotFound);
  size_ = flushed_ = file_->Seek(0, soEnd);
  pendingLength_ = 0;
  lastEnd_ = -1;
  appendRun_ = false;
  windowLength_ = 0;
}

void TDataWorkFile::OpenDeferred(const std::string& Name, std::unique_ptr<TFileStream> Source,
                                 int64_t Base, int64_t Length) {
  file_.reset();
  name_ = Name;
  source_ = std::move(Source);
  sourceBase_ = Base;
  deferred_ = true;
  size_ = flushed_ = Length;
  pendingLength_ = 0;
  lastEnd_ = -1;
  appendRun_ = false;
  windowLength_ = 0;
}

bool TDataWorkFile::Undefer() {
  std::unique_ptr<TFileStream> work;
  try {
    work = std::make_unique<TFileStream>(name_, fmOpenReadWrite | fmShareExclusive);
  } catch (const EStreamError&) {
    return false;
  }
  ClearOsError();
  if (source_->CopyRangeTo(sourceBase_, *work, 0, flushed_) != flushed_) return false;
  file_ = std::move(work);
  deferred_ = false;
  return true;
}

TSectionSource TDataWorkFile::Contents() {
  Reopen();
  appendRun_ = false;
  return {Reader(), ReadBase(), size_};
}

bool TDataWorkFile::ReplaceWith(const std::string& Temp, int64_t Length, int& Code) {
  Close();  // only a closed file can be replaced on every platform
  if (!rtl::ReplaceFile(Temp, name_)) {
    Code = LastOsError();
    if (!deferred_) {
      try {
        Open(name_);
      } catch (const EKVXError&) {
        // Reopen tries again at the next access.
      }
    }
    return false;
  }
  deferred_ = false;
  // The length is the new file's from here on, whether or not it opens now:
  // appends go on from it (Reopen tries the open at the next access).
  size_ = flushed_ = Length;
  try {
    Open(name_);
  } catch (const EKVXError&) {
    // The new file is in place all the same.
  }
  return true;
}

void TDataWorkFile::Close() {
  if (file_) Flush();  // a failure here leaves nothing to retry with
  file_.reset();
  windowLength_ = 0;
  lastEnd_ = -1;
  appendRun_ = false;
  size_ = flushed_;
  pendingLength_ = 0;
}

void TDataWorkFile::Truncate(int64_t NewSize) {
  size_ = std::min(size_, NewSize);
  if (size_ >= flushed_) {
    pendingLength_ = size_ - flushed_;
  } else {
    flushed_ = size_;
    pendingLength_ = 0;
    windowLength_ = 0;
  }
  appendRun_ = false;
}

bool TDataWorkFile::Flush() {
  if (pendingLength_ == 0) return true;
  Reopen();
  ClearOsError();
  if (file_->WriteAt(flushed_, pending_.get(), pendingLength_) != pendingLength_) return false;
  flushed_ += pendingLength_;
  pendingLength_ = 0;
  return true;
}

void TDataWorkFile::Reopen() {
  if (file_ || deferred_) return;
  if (name_.empty()) Raise<EKVXNoFile>(msgNoFileAssigned);
  int64_t size = size_;
  Open(name_);
  size_ = flushed_ = std::min(size, size_);
}

bool TDataWorkFile::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
  if (Count <= 0) return Count == 0;
  if (Offset < 0 || Offset + Count > size_) return false;
  Reopen();
  appendRun_ = false;
  auto* out = static_cast<uint8_t*>(Buffer);
  const int64_t end = Offset + Count;
  if (end > flushed_) {
    // The tail not yet written comes from the pending buffer.
    int64_t from = std::max(Offset, flushed_);
    std::memcpy(out + (from - Offset), pending_.get() + (from - flushed_), size_t(end - from));
    Count = from - Offset;
    if (Count == 0) {
      lastEnd_ = end;
      return true;
    }
  }
  bool inWindow = Offset >= windowAt_ && Offset + Count <= windowAt_ + windowLength_;
  if (!inWindow && Offset == lastEnd_ && Count < kWindow) {
    // A sequential reader: fetch what follows in one read.
    if (!window_) window_.reset(new uint8_t[size_t(kWindow)]);
    int64_t n = std::min(kWindow, flushed_ - Offset);
    windowLength_ = 0;
    if (Reader().ReadAt(ReadBase() + Offset, window_.get(), n) != n) return false;
    windowAt_ = Offset;
    windowLength_ = n;
    inWindow = true;
  }
  lastEnd_ = end;
  if (inWindow) {
    std::memcpy(out, window_.get() + (Offset - windowAt_), size_t(Count));
    return true;
  }
  return Reader().ReadAt(ReadBase() + Offset, out, Count) == Count;
}

bool TDataWorkFile::WriteAt(int64_t Offset, const void* Buffer, int64_t Count, bool Deferrable) {
  if (Count <= 0) return true;
  if (Offset > size_) return false;
  Reopen();
  if (deferred_ && !Undefer()) return false;
  const bool append = Offset == size_;
  const bool run = appendRun_;
  appendRun_ = false;
  const int64_t end = Offset + Count;
  if (Offset < windowAt_ + windowLength_ && end > windowAt_) windowLength_ = 0;
  if (Offset >= flushed_ && end <= size_) {
    // Overwrites bytes that are still pending.
    std::memcpy(pending_.get() + (Offset - flushed_), Buffer, size_t(Count));
    return true;
  }
  if (append && Deferrable && run) {
    if (pendingLength_ + Count > kPending && !Flush()) return false;
    if (Count <= kPending) {
      if (!pending_) pending_.reset(new uint8_t[size_t(kPending)]);
      std::memcpy(pending_.get() + pendingLength_, Buffer, size_t(Count));
      pendingLength_ += Count;
      size_ += Count;
      appendRun_ = true;
      return true;
    }
  }
  // Written through; what is pending goes first, so the file has no gap.
  if (end > flushed_ && !Flush()) return false;
  ClearOsError();
  if (file_->WriteAt(Offset, Buffer, Count) != Count) {
    // Whatever part reached the file is unreferenced; the length stays the
    // last one written in full.
    return false;
  }
  flushed_ = std::max(flushed_, end);
  size_ = std::max(size_, end);
  appendRun_ = append && Deferrable;
  return true;
}

}  // namespace kvx
