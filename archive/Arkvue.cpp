// TArkvue: the listing run and the steps every family shares.
#include "archive/Arkvue.h"

#include <algorithm>
#include <cstring>

#include "archive/ListWalk.h"
#include "rtl/FileSys.h"

namespace {

using TListFactory = std::unique_ptr<TListFormat> (*)();

// Holds a factory instead of a format object, so a family's walker is created only for the run
// that needs it.
struct TListEntryKind {
  TArcType Type;
  TListFactory Make;
};

// Every type the listing reads, with the family that walks it. The LZH
// walk also serves atLZH and atLzhExe, which detection never produces but
// callers may set.
const TListEntryKind kListFormats[] = {
    {atBH, NewBhList},      {atBHExe, NewBhList},   {atZIP, NewZipList},
    {atZipExe, NewZipList}, {atZip250, NewZipList}, {atZip250Exe, NewZipList},
    {atARJ, NewArjList},    {atArjExe, NewArjList}, {atARC, NewArcList},
    {atArcExe, NewArcList}, {atCAB, NewCabList},    {atGZip, NewGzipList},
    {atLHA, NewLzhList},    {atLhaExe, NewLzhList}, {atLZH, NewLzhList},
    {atLzhExe, NewLzhList}, {atTAR, NewTarList},    {atZOO, NewZooList},
    {atHA, NewHaList},      {atPAK, NewPakList},    {atPakExe, NewPakList},
    {atRAR, NewRarList},    {atRarExe, NewRarList},
};

// Hands the caller a new format object on each call, so no walk state carries over between runs.
// Null means the type has no row, which Activate reports as msgWrongType.
std::unique_ptr<TListFormat> ListFormatFor(TArcType Type) {
  for (const TListEntryKind& k : kListFormats)
    if (k.Type == Type) return k.Make();
  return nullptr;
}

}  // namespace

// Built from kListFormats on the first call, so a row added there shows up here without further
// work. The returned reference stays valid until the program ends.
const std::vector<TArcType>& ListedTypes() {
  static const std::vector<TArcType> types = [] {
    std::vector<TArcType> t;
    for (const TListEntryKind& k : kListFormats) t.push_back(k.Type);
    return t;
  }();
  return types;
}

namespace {

// Read sizes for callers that pass Length 0 because they know no length; the text then ends at its
// first zero byte.
constexpr size_t kDefaultNameRead = 256;
constexpr size_t kDefaultCommentRead = 2500;

}  // namespace

TArkvue::TArkvue(TComponent* AOwner) : TZipCommon(AOwner) {
  SetFileSpec("*.*");
  SetZipCmntBufSize(0);
}

// The checks run before the file is opened, so a failure among them fires neither OnActivate nor
// OnDeactivate. A type that passes the first tests but has no row in kListFormats is still
// refused.
bool TArkvue::Activate() {
  brokenAt_ = -1;
  if (ArchiveFile().empty()) return true;
  try {
    if (!OnRead) RaiseArchiveError(ArchiveFile(), msgEventNotAssigned);
    if (arcType_ == atNA || arcType_ == atUnknown)
      RaiseArchiveError(ArchiveFile(), msgUnknownFileType);
    if (arcType_ == atFileError) RaiseArchiveError(ArchiveFile(), msgHeaderId);
    // RAR 5 and other known but unreadable layouts: never walk them as
    // something else.
    std::unique_ptr<TListFormat> format = ListFormatFor(arcType_);
    if (!format) RaiseArchiveError(ArchiveFile(), msgWrongType);
    // While the component is loading, the run ends as a success once the checks have passed, with
    // the file unopened and no events fired.
    if (IsLoading()) return true;

    // Locals are destroyed in reverse order: first the walk, then the deactivate guard, then this
    // run. Keep the declarations in this order so that OnDeactivate and the release of the file
    // still happen inside the run.
    TArchiveRun run("a listing");
    // OnDeactivate fires on every way out from here, after the walk state
    // is dropped and before the file is closed.
    struct TDeactivate {
      TArkvue& self;
      // The destructor may run while another exception unwinds, and a second one escaping from it
      // would terminate the program. The handler's exceptions are therefore swallowed, and the
      // file is released in either case.
      ~TDeactivate() {
        if (self.OnDeactivate) {
          try {
            self.OnDeactivate(&self);
          } catch (...) {
          }
        }
        SharedArchive().Release();
      }
    } deactivate{*this};

    TSharedArchive& file = SharedArchive();
    if (!file.Open(ArchiveFile())) RaiseArchiveError(ArchiveFile(), msgReadError);
    arcFileSize_ = file.Size();
    if (arcFileSize_ < 0) RaiseArchiveError(ArchiveFile(), msgReadError);
    if (OnActivate) OnActivate(this);
    TListWalk walk(*this);
    walk.Run(*format);
  } catch (const EArchiveBusy&) {
    // This handler must stand before the general one, which could otherwise turn a busy archive
    // into a plain false.
    throw;
  } catch (const std::exception&) {
    // Nothing is reported here because RaiseArchiveError has already called OnError before
    // throwing.
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// TListWalk

TListWalk::TListWalk(TArkvue& Owner) : owner_(Owner), file_(SharedArchive()) {
  EndPos = owner_.arcFileSize_;
}

// Walks from header to header: each round reads one header at NextPos, and the format's Process
// lists the entry and moves NextPos on. CurPos is 1-based and NextPos 0-based, so a CurPos of 1
// starts the walk at offset 0.
void TListWalk::Run(TListFormat& Format) {
  const size_t size = Format.HeaderSize();
  Header.assign(size, 0);
  owner_.archiveComment_.clear();
  Format.Init(*this);
  NextPos = CurPos - 1;
  bool stuck = false;  // a header led back to itself or before
  while (!ended_ && NextPos >= 0 && Format.HeaderFits(EndPos - NextPos)) {
    const int64_t at = NextPos;
    // MoveTo raises generation_ and restarts NextPos at 0 in another file. Comparing positions
    // makes sense only within one file, so the check for a stuck walk applies only if this number
    // is unchanged.
    const unsigned generation = generation_;
    CurPos = at + 1;
    if (!file_.Seek(at)) Raise(msgReadError);
    HeaderRead = file_.Read(Header.data(), size);
    // Clears the tail after a short read, so that no bytes of the previous header pass for fields
    // of this one.
    if (HeaderRead < size) std::memset(Header.data() + HeaderRead, 0, size - HeaderRead);
    NextPos = at + int64_t(HeaderRead);
    BeginEntry();
    Format.Process(*this);
    Entry().FileComment.clear();
    // A header that leads back to itself or before would repeat forever.
    if (generation == generation_ && NextPos <= at) {
      stuck = true;
      break;
    }
  }
  // Reached with a valid position only when too few bytes are left for another header. The format
  // then decides whether that is a proper end or a header cut short.
  if (!ended_ && !stuck && NextPos >= 0 && !Format.EndsHere(*this, EndPos - NextPos))
    CutShort(NextPos);
  Format.Finish(*this);
  TArcEntry& e = Entry();
  e.PackedSize = int32_t(totalPacked_);
  e.UnpackedSize = int32_t(totalUnpacked_);
  if (owner_.OnTotals) {
    e.Ratio = CompressRatio(e.PackedSize, e.UnpackedSize);
    owner_.OnTotals(&owner_, count_);
  }
  owner_.archiveComment_.clear();
  Header.clear();
  NextPos = CurPos = EndPos = 0;
}

// Resets just these two fields; the others keep the previous entry's values until the format
// overwrites them.
void TListWalk::BeginEntry() {
  TArcEntry& e = Entry();
  e.FileComment.clear();
  e.DeflateOption = 0;
}

bool TListWalk::Matches(const std::string& Name) const {
  return WildcardMatch(owner_.FileSpec(), Name, true);
}

void TListWalk::ListEntry(int32_t Offset) {
  TArcEntry& e = Entry();
  ++count_;
  // The casts to unsigned count a stored size with its top bit set as large, not negative:
  // 0x80000000 adds 2147483648.
  totalPacked_ += uint32_t(e.PackedSize);
  totalUnpacked_ += uint32_t(e.UnpackedSize);
  e.Ratio = CompressRatio(e.PackedSize, e.UnpackedSize);
  if (!owner_.OnRead) return;
  if (owner_.OnReadBegin) owner_.OnReadBegin(&owner_);
  owner_.OnRead(&owner_, Offset, count_);
  if (owner_.OnReadEnd) owner_.OnReadEnd(&owner_);
}

// With Length 0 the name is zero-terminated, and NextPos also skips the terminator: the bytes
// "a/b" plus zero give "a\b" and move NextPos by 4. A failed seek counts as 0 bytes read and
// yields an empty name, not an error.
const std::string& TListWalk::ReadName(size_t Length) {
  const size_t want = Length == 0 ? kDefaultNameRead : Length;
  nameBuf_.resize(want);
  size_t got = file_.Seek(NextPos) ? file_.Read(nameBuf_.data(), want) : 0;
  const void* z = std::memchr(nameBuf_.data(), 0, got);
  size_t len = z ? size_t(static_cast<const char*>(z) - nameBuf_.data()) : got;
  NextPos += int64_t(len) + (Length == 0 ? 1 : 0);
  std::string& name = Entry().FileName;
  name.assign(nameBuf_.data(), len);
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// Leaves NextPos alone, so a comment can be fetched from anywhere without disturbing the walk. The
// length is cut to what the file holds before the buffer is allocated: at Pos 900 of a 1000-byte
// file, the default 2500 becomes 100.
std::string TListWalk::ReadComment(int64_t Pos, size_t Length) {
  size_t want = Length == 0 ? kDefaultCommentRead : Length;
  int64_t avail = file_.Size() - Pos;
  if (Pos < 0 || avail <= 0) return std::string();
  want = size_t(std::min<int64_t>(int64_t(want), avail));
  std::string text(want, '\0');
  size_t got = file_.Seek(Pos) ? file_.Read(text.data(), want) : 0;
  text.resize(got);
  size_t z = text.find('\0');
  if (z != std::string::npos) text.resize(z);
  return text;
}

void TListWalk::CutShort(int64_t At) {
  // Must be set before Raise, which does not return.
  owner_.brokenAt_ = At;
  Raise(msgReadError);
}

void TListWalk::Damaged(int64_t At, int Code) {
  owner_.brokenAt_ = At;
  Raise(Code);
}

// May return fewer bytes than Count, and 0 for a negative position or failed seek, so callers have
// to compare the result before using the buffer.
size_t TListWalk::ReadSome(int64_t Pos, void* Buffer, size_t Count) {
  return Pos >= 0 && file_.Seek(Pos) ? file_.Read(Buffer, Count) : 0;
}

void TListWalk::Report(const std::string& FN, const std::string& VolumeID, int Code) {
  owner_.ReportArchiveError(FN, VolumeID, Code);
}

void TListWalk::Raise(int Code, const std::string& VolumeID) {
  owner_.RaiseArchiveError(owner_.ArchiveFile(), Code, VolumeID);
}

void TListWalk::RaiseFor(const std::string& FN, int Code, const std::string& VolumeID) {
  owner_.RaiseArchiveError(FN, Code, VolumeID);
}

// Replaces the open file with another volume and restarts the walk's position there. EndPos and
// arcFileSize_ must follow the file that is open, since Run measures the remaining bytes with
// EndPos.
void TListWalk::MoveTo(const std::string& Path, const std::string& ReportName,
                       const std::string& VolumeID) {
  if (!file_.Close()) Raise(msgCloseError, VolumeID);
  ++generation_;
  NextPos = 0;
  int code = 0;
  if (!rtl::FileExists(Path)) {
    // The report gives an OnError handler the chance to supply the volume; the second look at the
    // disk decides whether the run goes on.
    Report(ReportName, VolumeID, msgNextVolume);
    if (!rtl::FileExists(Path)) code = msgFileNotFound;
  }
  if (code == 0 && !file_.Open(Path)) code = msgReadError;
  if (code != 0) {
    // Goes back to the file named by ArchiveFile before raising, so that the recorded size belongs
    // to that file again.
    if (file_.Open(owner_.ArchiveFile())) {
      owner_.arcFileSize_ = file_.Size();
      EndPos = owner_.arcFileSize_;
    }
    Raise(code);
  }
  owner_.arcFileSize_ = file_.Size();
  EndPos = owner_.arcFileSize_;
}

const char* LzhMethodName(uint16_t Method) {
  static const char* const kNames[] = {"Stored",   "Frozen-1", "Frozen-2",
                                       "Frozen-3", "Frozen-4", "Frozen-5"};
  // Method is the character code of a digit: '3' minus '0' picks index 3, "Frozen-3".
  return Method >= '0' && Method <= '5' ? kNames[Method - '0'] : "Unknown";
}
