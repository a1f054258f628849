#include "archive/ZipRecords.h"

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
