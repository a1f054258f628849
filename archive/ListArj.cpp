// ARJ listing, with multi-volume sets: the main header, then one header per
// file; a file continued into the next volume (flag 0x04) is listed once,
// with the sizes of all its parts summed. Layout: archive/HeadersArj.h.
#include "archive/HeadersArj.h"
#include "archive/ListWalk.h"

namespace {

const char* ArjMethodName(uint16_t Method) {
  static const char* const kNames[] = {"Stored", "Most", "2nd Most", "2nd Fast", "Fastest"};
  return Method < 5 ? kNames[Method] : "Unknown";
}

// The modification time: a DOS date-time, except in archives made on UNIX,
// whose archiver stores the file's Unix time there.
TDateTime FileDate(const TArjHeader& H) {
  TDateTime d;
  if (H.HostOs == kArjHostUnix)
    return TryUnixToDateTime(H.DosDateTime, d) ? d : DosDateToDateTime(0);
  return DosDateToDateTime(H.DosDateTime);
}

class TArjList final : public TListFormat {
 public:
  size_t HeaderSize() const override { return TArjHeader::kSize; }

  void Init(TListWalk& W) override {
    volume_ = VolumeNumberOf(W.ArchiveFile());
    TArjRead main;
    const int64_t start = W.ArcStart() - 1;
    W.CurPos = W.ArcStart();
    switch (ReadArjHeader(W.File(), start, main)) {
      case TArjReadStatus::Ok: break;
      case TArjReadStatus::End: return W.End();
      case TArjReadStatus::Short: W.CutShort(start);
      case TArjReadStatus::BadId:
      case TArjReadStatus::TooLarge: W.Damaged(start);
    }
    W.SetArchiveComment(main.Comment);
    W.CurPos = main.DataStart + 1;
  }

  void Process(TListWalk& W) override {
    TArjRead h;
    const int64_t start = W.CurPos - 1;
    switch (ReadArjHeader(W.File(), start, h)) {
      case TArjReadStatus::Ok: break;
      case TArjReadStatus::End: return W.End();
      case TArjReadStatus::Short: W.CutShort(start);
      case TArjReadStatus::BadId:
      case TArjReadStatus::TooLarge: W.Damaged(start);
    }
    const int32_t offset = int32_t(h.Start);
    uint32_t packed = h.H.PackedSize, unpacked = h.H.UnpackedSize;
    bool lost = false;  // a volume that does not go on with this file
    while (h.H.Flags & kArjFlagVolume) {
      if (!NextVolume(W, h)) {
        lost = true;
        break;
      }
      packed += h.H.PackedSize;
      unpacked += h.H.UnpackedSize;
    }
    TArcEntry& e = W.Entry();
    e.FileName = SlashToBackslash(h.Name);
    e.FileComment = h.Comment;
    if ((h.H.FileType == kArjTypeDir && W.ShowBlankDirs()) || W.Matches(e.FileName)) {
      e.PackedSize = int32_t(packed);
      e.UnpackedSize = int32_t(unpacked);
      e.FileDate = FileDate(h.H);
      e.VersionMadeBy = h.H.Version;
      e.VersionNeeded = h.H.VersionNeeded;
      e.CRC = h.H.Crc;
      e.Encrypted = (h.H.Flags & kArjFlagGarbled) != 0;
      e.Method = h.H.Method;
      e.InternalAttr = h.H.HostData;
      e.ExternalAttr = h.H.HostData;
      e.MethodName = ArjMethodName(h.H.Method);
      W.ListEntry(offset);
    }
    if (lost) return W.End();
    W.NextPos = h.Next();
  }

  // Every volume ends with the end header (60 EA, size 0); data reaching
  // past the file are told by the listing's user.
  bool EndsHere(TListWalk& W, int64_t Left) override {
    if (Left < 0) return true;
    uint8_t end[4] = {};
    return W.ReadSome(W.NextPos, end, sizeof end) == sizeof end && rtl::GetU16(end) == kArjId &&
           rtl::GetU16(end + 2) == 0;
  }

 private:
  // Reads the header at Pos. False when it is no header (or the end mark).
  static bool ReadHeader(TListWalk& W, int64_t Pos, TArjRead& R) {
    return ReadArjHeader(W.File(), Pos, R) == TArjReadStatus::Ok;
  }

  // Moves to the next volume and reads the part of the file that goes on
  // there into H. False when that volume does not continue it.
  bool NextVolume(TListWalk& W, TArjRead& H) {
    std::string name = NextVolumeName(W.ArchiveFile(), volume_);
    if (name.empty()) W.RaiseFor("", msgOpenError, volume_);
    name = VolumeOnDisk(name);
    W.MoveTo(name, name, volume_);
    TArjRead main;
    if (!ReadHeader(W, 0, main)) return false;
    W.SetArchiveComment(main.Comment);
    TArjRead part;
    if (!ReadHeader(W, main.DataStart, part)) return false;
    H = std::move(part);
    return true;
  }

  std::string volume_;  // number of the volume open, as text
};

}  // namespace

std::unique_ptr<TListFormat> NewArjList() { return std::make_unique<TArjList>(); }
