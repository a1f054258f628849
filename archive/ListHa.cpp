// HA listing: entries one after another up to the end of the file. Each step
// reads an 18-byte block that begins one byte before the entry. The
// machine-information block is as long as its stored length byte says (2
// bytes from DOS, 7 from Unix). Layout: archive/HeadersHa.h; the entry
// reader: archive/HaRecords.h.
#include <algorithm>

#include "archive/HaRecords.h"
#include "archive/ListWalk.h"

namespace {

const char* HaMethodName(uint16_t Method) {
  switch (Method) {
    case 0: return "Cpy";
    case 1: return "Asc";
    case 2: return "HSC";
    case 14: return "Dir";
    case 15: return "Special";
    default: return "Unknown";
  }
}

class THaList final : public TListFormat {
 public:
  size_t HeaderSize() const override { return 1 + THaEntry::kSize; }

  // The first block is read at file offset 3, the last byte of the archive
  // header.
  void Init(TListWalk& W) override { W.CurPos = int64_t(kHaArchiveHeaderSize); }

  void Process(TListWalk& W) override {
    THaRecord r;
    // The entry itself starts one byte into the block.
    if (!ReadHaEntry(W.File(), W.CurPos, r) || r.DataStart > W.ArcFileSize())
      W.CutShort(W.CurPos - 1);
    TArcEntry& e = W.Entry();
    e.FileName = r.FullName();
    if (W.Matches(e.FileName)) {
      e.Method = r.H.Method();
      e.VersionMadeBy = e.VersionNeeded = r.H.Version();
      e.FileDate = rtl::Now();
      e.PackedSize = int32_t(r.H.PackedSize);
      e.UnpackedSize = int32_t(r.H.UnpackedSize);
      e.CRC = r.H.Crc;
      e.Encrypted = false;
      e.InternalAttr = 32;
      e.ExternalAttr = 32;
      e.MethodName = HaMethodName(e.Method);
      W.ListEntry(int32_t(W.CurPos - 1));
    }
    // The next block: one byte before the next entry.
    W.NextPos = r.Next() - 1;
  }

  // The archive ends with the file, right after an entry's data; more
  // bytes than the block's first one start an entry cut short, unless they
  // are zero padding (no entry starts with a zero byte's version).
  bool EndsHere(TListWalk& W, int64_t Left) override {
    if (Left <= 1) return true;
    uint8_t b[THaEntry::kSize + 1] = {};
    const size_t got = W.ReadSome(W.NextPos, b, sizeof b);
    return std::all_of(b + 1, b + got, [](uint8_t x) { return x == 0; });
  }
};

}  // namespace

std::unique_ptr<TListFormat> NewHaList() { return std::make_unique<THaList>(); }
