#include "archive/ZipRecords.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/AwkMain.h"

int64_t ZipEndWindow(int64_t FileSize) {
  return FileSize >= kZipEndWindow ? kZipEndWindow : FileSize - 1;
}

int64_t FindZipEnd(TSharedArchive& Ar, int64_t Window, size_t Room) {
  const int64_t size = Ar.Size();
  if (Window < 1 || Window > size || Room < 4) return -1;
  std::vector<uint8_t> tail(static_cast<size_t>(Window));
  if (!Ar.Seek(size - Window)) return -1;
  const int64_t got = int64_t(Ar.Read(tail.data(), tail.size()));
  for (int64_t p = got - int64_t(Room); p >= 1; --p)
    if (rtl::GetU32(&tail[size_t(p)]) == kZipEndSig) return size - Window + p;
  return -1;
}

int64_t ZipRelocation(int64_t ArcStart) {
  return SfxZipOffset > 0 && ArcStart - 1 == int64_t(SfxZipOffset) ? SfxZipOffset : 0;
}

size_t TZipDirectory::Load(int64_t Pos, size_t Count) {
  const int64_t windowEnd = start_ + int64_t(len_);
  if (Pos >= start_ && Pos + int64_t(Count) <= windowEnd) return Count;
  // The window already reaches the end of the file: reading again from
  // Pos would give no more.
  if (Pos >= start_ && Pos <= windowEnd && windowEnd == ar_.Size()) return size_t(windowEnd - Pos);
  // A window's worth, but no more than the file holds from Pos: a small
  // directory gets a small buffer.
  const int64_t held = std::max<int64_t>(ar_.Size() - Pos, 0);
  const size_t want = std::max(Count, size_t(std::min<int64_t>(int64_t(kWindow), held)));
  if (window_.size() < want) window_.resize(want);
  start_ = Pos;
  len_ = ar_.ReadDirect(Pos, window_.data(), want);
  return std::min(Count, len_);
}

bool TZipDirectory::ReadHeader(int64_t Pos, TZipCentralHeader& Header) {
  header_ = -1;
  if (Load(Pos, TZipCentralHeader::kSize) < TZipCentralHeader::kSize) return false;
  rtl::ByteCursor c(window_.data() + (Pos - start_), TZipCentralHeader::kSize);
  Header.Read(c);
  // The rest of the record, so that its name comes from the same window.
  Load(Pos, Header.RecordSize());
  header_ = Pos;
  nameLength_ = Header.NameLength;
  return true;
}

std::string TZipDirectory::Name() const {
  if (header_ < 0) return std::string();
  const int64_t at = header_ + int64_t(TZipCentralHeader::kSize) - start_;
  const size_t held = at < int64_t(len_) ? len_ - size_t(at) : 0;
  const char* p = reinterpret_cast<const char*>(window_.data()) + at;
  const size_t n = std::min<size_t>(nameLength_, held);
  const void* z = std::memchr(p, 0, n);
  return std::string(p, z ? size_t(static_cast<const char*>(z) - p) : n);
}
