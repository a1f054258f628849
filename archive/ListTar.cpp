// TAR listing: a run of 512-byte header blocks, each followed by its data.
// Names take the POSIX ustar prefix and the GNU and pax long names; those
// records themselves are not entries. Layout: archive/HeadersTar.h; the
// record readers: archive/TarRecords.h.
#include <utility>

#include "archive/ListWalk.h"
#include "archive/TarRecords.h"

namespace {

class TTarList final : public TListFormat {
 public:
  size_t HeaderSize() const override { return kTarBlock; }

  void Init(TListWalk& W) override { W.CurPos = W.ArcStart(); }

  void Process(TListWalk& W) override {
    TTarHeader h{W.Header.data()};
    std::string field = TarNameField(h);
    if (field.empty()) return W.End();
    const int64_t start = W.CurPos - 1;
    // A damaged header ends the walk: where the next one starts is unknown.
    if (!TarChecksumOk(h)) W.Damaged(start, msgHeaderCrc);
    const int64_t dataStart = start + int64_t(kTarBlock);
    int64_t size = TarSize(h);
    if (size < 0 || size > W.EndPos) {
      // Data past the end of the file: nothing can follow this header.
      W.NextPos = W.EndPos;
      if (size < 0) size = 0;
    } else {
      W.NextPos = dataStart + TarPadded(size);
    }

    switch (h.Type()) {
      case kTarTypeGnuLongName:
        longName_ = TarLongName(ReadTarMeta(W.File(), dataStart, size));
        return;
      case kTarTypePax: {
        TPaxNames names{longName_, {}};
        ParsePax(ReadTarMeta(W.File(), dataStart, size), names);
        longName_ = names.Path;
        return;
      }
      case kTarTypeGnuLongLink:
      case kTarTypePaxGlobal: return;
      default: break;
    }
    TArcEntry& e = W.Entry();
    e.FileName = SlashToBackslash(TarEntryName(h, std::move(field), longName_));
    longName_.clear();
    if (!h.IsFileEntry() || !W.Matches(e.FileName)) return;
    TDateTime d;
    e.FileDate = TryUnixToDateTime(TarMTime(h), d) ? d : DosDateToDateTime(0);
    // A size above the 32-bit field wraps, as the totals do.
    e.PackedSize = e.UnpackedSize = int32_t(uint32_t(uint64_t(size)));
    e.CRC = uint32_t(OctalToInt(h.ChecksumField(), 8));
    e.Encrypted = false;
    e.MethodName = "Stored";
    e.Method = 0;
    e.VersionMadeBy = e.VersionNeeded = e.InternalAttr = 0;
    e.ExternalAttr = 0;
    W.ListEntry(int32_t(start));
  }

  // A header block that ends with the file is read too (an entry of no
  // data may be the last thing in a cut archive).
  bool HeaderFits(int64_t Left) const override { return Left >= int64_t(kTarBlock); }

  // The file may end at a block boundary without the end blocks (as other
  // readers take it); a part of a block is a header cut short.
  bool EndsHere(TListWalk&, int64_t Left) override { return Left <= 0; }

 private:
  std::string longName_;  // a GNU or pax name for the next entry
};

}  // namespace

std::unique_ptr<TListFormat> NewTarList() { return std::make_unique<TTarList>(); }
