// The portable streams: TStream's helpers, TMemoryStream and the buffered
// reader. TFileStream lives with the platform (posix/, win32/).
#include "rtl/Streams.h"

#include <algorithm>
#include <cstring>

#include "rtl/FileSys.h"
#include "rtl/Internal.h"

void rtl::detail::ThrowOpenError(const std::string& FileName, bool Create) {
  std::string reason = LastErrorMessage();
  if (Create) throw EFCreateError("Cannot create file \"" + FileName + "\". " + reason);
  throw EFOpenError("Cannot open file \"" + FileName + "\". " + reason);
}

// Returns the bytes actually written, which the caller must compare with Count: a failure or an
// early end of Source shows only as a smaller result. A Count of 0 or less copies nothing.
int64_t rtl::detail::CopyRangeBuffered(TFileStream& Source, int64_t Offset, TFileStream& Target,
                                       int64_t TargetOffset, int64_t Count) {
  constexpr int64_t kChunk = 524288;
  std::vector<uint8_t> buf(static_cast<size_t>(std::clamp<int64_t>(Count, 0, kChunk)));
  int64_t done = 0;
  while (done < Count) {
    int64_t want = std::min(Count - done, kChunk);
    int64_t got = Source.ReadAt(Offset + done, buf.data(), want);
    if (got <= 0) break;
    int64_t put = Target.WriteAt(TargetOffset + done, buf.data(), got);
    // A failed write may report a negative count, which must not take away from the bytes already
    // copied.
    done += std::max<int64_t>(put, 0);
    // A short read or write ends the copy. For a Count of 600000 the full rounds are 524288 and
    // 75712 bytes.
    if (put != got || got != want) break;
  }
  return done;
}

int64_t TStream::Size() {
  // The position is saved first and put back last, so asking for the size does not disturb a
  // reader or writer.
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  // Zero means the whole of Source from its start; any other Count copies from Source's current
  // position. The result is then the real size, not 0.
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  constexpr int64_t kChunk = 65536;
  std::vector<uint8_t> buf(static_cast<size_t>(std::min(Count, kChunk)));
  int64_t left = Count;
  while (left > 0) {
    int64_t n = std::min(left, kChunk);
    // A short Source throws here, and the chunks written before it stay in this stream.
    Source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= n;
  }
  return Count;
}

// ---------------------------------------------------------------------------

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  int64_t size = Size();
  // pos_ may lie beyond the end after a Seek; without this test size - pos_ would be negative.
  if (Count <= 0 || pos_ >= size) return 0;
  int64_t n = std::min(Count, size - pos_);
  std::memcpy(Buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  int64_t end = pos_ + Count;
  // Data grows only when the write passes the end. With 10 bytes and pos_ at 15, writing 5 makes
  // the size 20.
  if (end > Size()) data_.resize(static_cast<size_t>(end));
  std::memcpy(data_.data() + pos_, Buffer, static_cast<size_t>(Count));
  pos_ = end;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? pos_ : Size();
  int64_t to = base + Offset;
  // A refused seek leaves pos_ where it was.
  if (to < 0) return -1;
  pos_ = to;  // beyond the end is allowed; a later Write fills the gap with 0
  return pos_;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Stream size cannot be negative");
  data_.resize(static_cast<size_t>(NewSize));
  if (pos_ > NewSize) pos_ = NewSize;
}

void TMemoryStream::LoadFromStream(TStream& S) {
  S.SetPosition(0);
  int64_t n = S.Size();
  // The old contents are given up before the read, so a read error does not bring them back.
  SetSize(n);
  pos_ = 0;
  if (n) S.ReadBuffer(data_.data(), n);
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TMemoryStream::SaveToStream(TStream& S) {
  // Writes everything from the first byte, whatever pos_ is, and leaves pos_ alone.
  if (!data_.empty()) S.WriteBuffer(data_.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream f(FileName, fmCreate);
  SaveToStream(f);
}

// ---------------------------------------------------------------------------

TBufferedReader::TBufferedReader(TStream& Source, size_t BufferSize)
    : src_(Source),
      file_(dynamic_cast<TFileStream*>(&Source)),
      bufSize_(std::max<size_t>(BufferSize, 1)),
      buf_(new uint8_t[bufSize_]) {
  // The size is taken once: bytes added to the source later are not seen, and every position is
  // clamped to it.
  size_ = src_.Size();
  pos_ = std::clamp<int64_t>(src_.Position(), 0, size_);
}

// The buffer is kept, so a jump within the buffered range needs no new read.
void TBufferedReader::Seek(int64_t Pos) { pos_ = std::clamp<int64_t>(Pos, 0, size_); }

int64_t TBufferedReader::ReadSource(int64_t Pos, void* Buffer, int64_t Count) {
  // One system call per read on a file (a walk of many small members
  // refills often); other streams seek first.
  if (file_) return file_->ReadAt(Pos, Buffer, Count);
  if (src_.Seek(Pos, soBeginning) != Pos) return -1;
  return src_.Read(Buffer, Count);
}

bool TBufferedReader::Fill() {
  // The window is emptied before the read, so after a failure Read and ReadByte find nothing in it
  // instead of stale bytes.
  bufStart_ = pos_;
  bufLen_ = 0;
  if (pos_ >= size_) return false;
  size_t want = static_cast<size_t>(std::min<int64_t>(int64_t(bufSize_), size_ - pos_));
  int64_t got = ReadSource(pos_, buf_.get(), int64_t(want));
  bufLen_ = got > 0 ? static_cast<size_t>(got) : 0;
  return bufLen_ > 0;
}

// Each round takes what the buffer holds at pos_, then reads directly or refills. With a 100-byte
// buffer holding 30 unread bytes, a request for 90 copies 30, refills and copies 60; one for 250
// copies 30 and reads 220 directly. A result below Count means the end or a failed read.
size_t TBufferedReader::Read(void* Buffer, size_t Count) {
  uint8_t* out = static_cast<uint8_t*>(Buffer);
  size_t done = 0;
  while (done < Count && pos_ < size_) {
    if (pos_ >= bufStart_ && pos_ < bufStart_ + int64_t(bufLen_)) {
      size_t off = static_cast<size_t>(pos_ - bufStart_);
      size_t n = std::min(Count - done, bufLen_ - off);
      std::memcpy(out + done, buf_.get() + off, n);
      done += n;
      pos_ += int64_t(n);
      continue;
    }
    size_t left = static_cast<size_t>(std::min<int64_t>(int64_t(Count - done), size_ - pos_));
    if (left >= bufSize_) {
      // A large request goes straight to the stream, past the buffer.
      int64_t got = ReadSource(pos_, out + done, int64_t(left));
      if (got <= 0) break;
      done += size_t(got);
      pos_ += got;
      continue;
    }
    if (!Fill()) break;
  }
  return done;
}

int TBufferedReader::ReadByte() {
  uint8_t b;
  if (pos_ >= bufStart_ && pos_ < bufStart_ + int64_t(bufLen_)) {
    b = buf_[static_cast<size_t>(pos_ - bufStart_)];
    ++pos_;
    return b;
  }
  // Read does the refill and the end test; -1 cannot be confused with a byte, which is 0 to 255.
  return Read(&b, 1) == 1 ? b : -1;
}

// --- TFileView (the platform's part: Map, Release) ---------------------------

TFileView::~TFileView() { Release(); }

// The earlier view is released first, so it is lost even when this call fails. If Map cannot serve
// the range, the bytes are read into a copy the view owns.
bool TFileView::Open(TFileStream& File, int64_t Offset, int64_t Count) {
  Release();
  if (Offset < 0 || Count < 0) return false;
  if (!Map(File, Offset, Count)) {
    copy_.reset(new uint8_t[size_t(Count) + 1]);
    // A partial read counts as failure: the view holds all Count bytes or none.
    if (Count > 0 && File.ReadAt(Offset, copy_.get(), Count) != Count) {
      Release();
      return false;
    }
    data_ = copy_.get();
  }
  size_ = Count;
  return true;
}
