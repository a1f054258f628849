#include "kvx/BFStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kvx/KVXErrors.h"
#include "rtl/Coding.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace kvx {

int AllocCopyBuffer(std::unique_ptr<uint8_t[]>& Buffer, int64_t Requested) {
  int64_t size = std::clamp(Requested, kMinCopyBuffer, kMaxCopyBuffer);
  for (; size > 0; size /= 2) {
    Buffer.reset(new (std::nothrow) uint8_t[size_t(size)]);
    if (Buffer) return int(size);
  }
  throw std::bad_alloc();
}

std::string MakeWorkFileName(const std::string& Prefix, const std::string& Folder) {
  return rtl::MakeWorkFile(Prefix, Folder);
}

std::string IndexWorkFileName(const std::string& DataWork) {
  std::string bare = rtl::ExtractFileName(DataWork);
  return rtl::ExtractFilePath(DataWork) + "KIX" + bare.substr(std::min<size_t>(3, bare.size()));
}

int LastOsError() { return rtl::LastErrorCode(); }

void ClearOsError() { rtl::ClearLastErrorCode(); }

// The causes the messages name. Everything else is "Unidentified problem"
// with the code.
static int MessageForCode(int Code) {
  switch (rtl::ClassifyError(Code)) {
    case rtl::TErrorKind::NotFound: return msgFileNotFound;
    case rtl::TErrorKind::NotReady: return msgDriveNotReady;
    case rtl::TErrorKind::NoHandles: return msgNoHandles;
    case rtl::TErrorKind::InUse: return msgFileInUse;
    case rtl::TErrorKind::DiskFull: return msgDriveFull;
    case rtl::TErrorKind::None:
    case rtl::TErrorKind::Other: break;
  }
  return msgUnidentified;
}

void RaiseFileError(int Code, const std::string& FileName, int DefaultMsg) {
  if (Code == 0) Raise<EKVXFileError>(DefaultMsg, FileName);
  int msg = MessageForCode(Code);
  if (msg == msgUnidentified) Raise<EKVXFileError>(msg, std::to_string(Code));
  Raise<EKVXFileError>(msg, FileName);
}

std::unique_ptr<TFileStream> OpenFileStream(const std::string& FileName, uint16_t Mode,
                                            int DefaultMsg) {
  try {
    return std::make_unique<TFileStream>(FileName, Mode);
  } catch (const EStreamError&) {
    RaiseFileError(LastOsError(), FileName, DefaultMsg);
  }
}

void MoveWorkFile(const std::string& Source, const std::string& Target) {
  if (rtl::ExtractFilePath(Source) == rtl::ExtractFilePath(Target)) {
    if (!rtl::ReplaceFile(Source, Target)) RaiseFileError(LastOsError(), Target, msgCannotCopy);
    return;
  }
  if (rtl::ReplaceFile(Source, Target)) return;
  // Probably another volume: copy beside the target first, so that the
  // target is replaced in one step by a complete file.
  std::string beside = MakeWorkFileName("KVC", rtl::ExtractFilePath(Target));
  if (beside.empty()) Raise<EKVXFileError>(msgNoTempFile);
  if (!rtl::CopyFileTo(Source, beside, false) || !rtl::ReplaceFile(beside, Target)) {
    int code = LastOsError();
    rtl::RemoveFile(beside);
    RaiseFileError(code, Target, msgCannotCopy);
  }
  rtl::RemoveFile(Source);
}

// ---------------------------------------------------------------------------

TBFStream::TBFStream(const std::string& FileName, int64_t BufferSize, uint16_t Mode)
    : TFileStream(FileName, Mode) {
  if (BufferSize == -1) {
    BufferSize = TFileStream::Seek(0, soEnd);
    TFileStream::Seek(0, soBeginning);
  }
  // One byte more than the file data, always 0, ends a key at the buffer's end.
  int got = AllocCopyBuffer(buffer_, BufferSize);
  capacity_ = got - 1;
  FlushBuffer();
}

TBFStream::TBFStream(const TFileStream& Other, int64_t Start, int64_t Length)
    : TFileStream(Other, TDuplicate()) {
  int got = AllocCopyBuffer(buffer_, Length + 1);
  capacity_ = got - 1;
  FlushBuffer();
  limit_ = Start + Length;
  TFileStream::Seek(Start, soBeginning);
}

void TBFStream::FlushBuffer() {
  if (dirty_) {
    dirty_ = false;
    int64_t n = current_;
    current_ = capacity_;
    valid_ = capacity_;
    ClearOsError();
    if (TFileStream::Write(buffer_.get(), n) != n)
      RaiseFileError(LastOsError(), FileName(), msgCannotExtend);
  }
  std::memset(buffer_.get(), 0, size_t(capacity_) + 1);
  current_ = capacity_;
  valid_ = capacity_;
}

int64_t TBFStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FlushBuffer();
  return TFileStream::Seek(Offset, Origin);
}

// Moves the file back over the bytes of the buffer not yet consumed and
// reads a full buffer from there. False when nothing can be read.
bool TBFStream::Refill() {
  int64_t unread = valid_ - current_;
  FlushBuffer();
  if (unread > 0 && TFileStream::Seek(-unread, soCurrent) < 0) return false;
  int64_t want = capacity_;
  if (limit_ >= 0) want = std::clamp<int64_t>(limit_ - TFileStream::Seek(0, soCurrent), 0, want);
  int64_t got = TFileStream::Read(buffer_.get(), want);
  current_ = 0;
  valid_ = int(std::max<int64_t>(got, 0));
  return true;
}

bool TBFStream::TakeKey(int Extra, std::string_view& Key) {
  for (;;) {
    const char* at = reinterpret_cast<const char*>(buffer_.get()) + current_;
    size_t length = std::strlen(at);  // stops at the spare byte at the latest
    if (current_ + int64_t(length) + 1 + Extra <= valid_) {
      Key = std::string_view(at, std::min<size_t>(length, kMaxKeyLength));
      current_ += int(length) + 1;
      return true;
    }
    // Not wholly in the buffer. A short buffer means the file ended; what
    // fills a whole buffer can never be completed.
    if (valid_ < capacity_ || (current_ == 0 && valid_ == capacity_)) return false;
    if (!Refill()) return false;
  }
}

bool TBFStream::ReadKey(TKey& Key) {
  std::string_view key;
  if (!TakeKey(0, key)) return false;
  Key.assign(key);
  return true;
}

bool TBFStream::ReadEntry(std::string_view& Key, int32_t (&Values)[3]) {
  if (!TakeKey(12, Key)) return false;
  for (int i = 0; i < 3; ++i) Values[i] = int32_t(rtl::GetU32(buffer_.get() + current_ + 4 * i));
  current_ += 12;
  return true;
}

bool TBFStream::ReadInteger(int32_t& Value) {
  for (;;) {
    if (current_ + 4 <= valid_) {
      Value = int32_t(rtl::GetU32(buffer_.get() + current_));
      current_ += 4;
      return true;
    }
    if (valid_ < capacity_ || (current_ == 0 && valid_ == capacity_)) return false;
    if (!Refill()) return false;
  }
}

void TBFStream::Reserve(size_t Bytes) {
  if (size_t(capacity_) < size_t(current_) + Bytes) {
    FlushBuffer();
    current_ = 0;
  }
  if (size_t(capacity_) < Bytes) {
    // Larger than the whole buffer: it cannot happen for keys (256 bytes at
    // most) with the smallest buffer AllocCopyBuffer aims for; refuse it
    // rather than overrun.
    throw EWriteError("Stream write error");
  }
}

void TBFStream::WriteKey(const TKey& Key) {
  size_t n = std::min<size_t>(Key.size(), kMaxKeyLength);
  Reserve(n + 1);
  std::memcpy(buffer_.get() + current_, Key.data(), n);
  buffer_[size_t(current_) + n] = 0;
  current_ += int(n) + 1;
  dirty_ = true;
}

void TBFStream::WriteInteger(int32_t Value) {
  Reserve(4);
  rtl::PutU32(buffer_.get() + current_, uint32_t(Value));
  current_ += 4;
  dirty_ = true;
}

// ---------------------------------------------------------------------------

TTempBFStream::TTempBFStream(const std::string& TargetName) : targetName_(TargetName) {
  tempName_ = MakeWorkFileName("KVT", rtl::ExtractFilePath(TargetName));
  if (tempName_.empty()) Raise<EKVXIndexError>(msgNoTempFile);
  try {
    stream_ = std::make_unique<TBFStream>(tempName_, 32768, fmCreate);
  } catch (const EStreamError&) {
    int code = LastOsError();
    rtl::RemoveFile(tempName_);
    RaiseFileError(code, tempName_, msgNoTempFile);
  }
}

TTempBFStream::~TTempBFStream() {
  stream_.reset();
  if (!tempName_.empty()) rtl::RemoveFile(tempName_);
}

void TTempBFStream::Commit() {
  stream_->FlushBuffer();
  stream_.reset();  // closed: only a closed file can take the target's place
  if (!rtl::ReplaceFile(tempName_, targetName_))
    RaiseFileError(LastOsError(), targetName_, msgCannotExtend);
  tempName_.clear();
}

}  // namespace kvx
