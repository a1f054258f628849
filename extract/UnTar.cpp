// The TAR extraction run: a walk over the header blocks from the start of
// the file, copying the data of the chosen regular entries.
#include "extract/UnTar.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "archive/TarRecords.h"
#include "rtl/FileSys.h"
#include "rtl/LinkSafe.h"
#include "rtl/Paths.h"

// One run of TUnTAR::DoExtract.
class TTarRun {
 public:
  explicit TTarRun(TUnTAR& Owner) : c_(Owner) {}
  void Walk();

 private:
  bool Matches() const;
  // Size bytes from the archive's position to the output; failures go to
  // the entry's outcome.
  void Copy(int64_t Size);
  // Extracts the regular entry Name; a whole copy is remembered as a target
  // for later hard links.
  void ExtractEntry(const std::string& Name, int64_t DataAt, int64_t Size, int64_t MTime);
  // The same for an entry written behind: read whole here, its file made
  // by a worker, its end once that is done.
  void ExtractBehind(const std::string& Name, int64_t DataAt, int64_t Size, int64_t MTime);
  // A create that failed: refused for this entry only, else the run ends.
  void CreateFailed();
  // A copied entry's end: reported when not intact, remembered as a link
  // target when it is.
  void EndCopy(const std::string& Name, int64_t DataAt, int64_t Size);
  // A hard link to the output Target this run wrote: a link on the file
  // system (a copy where none can be made); no archive data are read.
  void LinkEntry(const std::string& Target, int64_t MTime);
  // The entry's date to the second (a DOS date-time would round it): of
  // the open output through its handle, else of the file FileName names.
  void SetDate(int64_t MTime);

  TUnTAR& c_;
  // Each regular entry written whole so far, in archive order: the targets
  // a later hard link may name. Indexed by stored name only once a link
  // asks (most archives have none); a later entry of a name replaces an
  // earlier one.
  struct TTarget {
    std::string Name;    // stored, "\" for "/"
    std::string Output;  // the file written
    int64_t DataAt, Size;
  };
  const TTarget* Written(const std::string& Name);
  std::deque<TTarget> written_;  // stable addresses: index_ views its names
  std::unordered_map<std::string_view, const TTarget*> index_;
  size_t indexed_ = 0;
  // The copy buffer of members larger than the run's input buffer.
  static constexpr size_t kBigBlock = size_t(1) << 20;
  std::unique_ptr<uint8_t[]> big_;
};

bool TTarRun::Matches() const {
  // The output path is the pattern's first argument here, as the system has
  // it (the match allows wildcards on either side).
  return WildcardMatch(StripDrive(SlashToBackslash(c_.FileName())), StripDrive(c_.FileSpec()),
                       false);
}

void TTarRun::Walk() {
  const int64_t fileSize = SharedArchive().Size();
  const bool oneEntry = c_.FileSpec().find('*') == std::string::npos;
  TPaxNames meta;  // names for the next entry, from records before it
  int64_t at = 0;
  uint8_t block[kTarBlock];
  while (SharedArchive().ReadAt(at, block, kTarBlock)) {
    const TTarHeader h{block};
    std::string field = TarNameField(h);
    if (field.empty()) break;
    // A damaged header says nothing reliable about where the next one is.
    if (!TarChecksumOk(h)) {
      c_.ReportArchiveError(c_.ArchiveFile(), "0", msgHeaderCrc);
      break;
    }
    const char type = h.Type();
    const int64_t size = TarSize(h);
    const int64_t dataAt = at + int64_t(kTarBlock);
    // An entry claiming more data than the file holds is the last one.
    const bool fits = size >= 0 && size <= fileSize - dataAt;
    const int64_t next = fits ? dataAt + TarPadded(size) : fileSize;

    if (type == kTarTypePax || type == kTarTypeGnuLongName || type == kTarTypeGnuLongLink) {
      const std::string data = ReadTarMeta(SharedArchive(), dataAt, size);
      if (type == kTarTypePax)
        ParsePax(data, meta);
      else
        (type == kTarTypeGnuLongName ? meta.Path : meta.LinkPath) = TarLongName(data);
      at = next;
      continue;
    }

    const std::string name = TarEntryName(h, std::move(field), meta.Path);
    const std::string link =
        meta.LinkPath.empty() ? TarFieldText(h.Field(157), 100) : meta.LinkPath;
    meta = TPaxNames();
    c_.BuildOutputPath(name);

    if (type == kTarTypeDir) {
      // Folders carry no data.
      c_.MakeOutputFolder();
      at = dataAt;
      continue;
    }
    const bool isFile = type == 0 || type == kTarTypeFile || type == '7';
    const bool isLink = type == kTarTypeHardLink;
    if ((isFile || isLink) && !c_.FileName().empty() && Matches()) {
      const int64_t mtime = TarMTime(h);
      if (rtl::IsPathDelimiter(c_.FileName().back())) {
        // Nothing of the name is left for a file ("..", "name/").
        c_.ReportArchiveError(c_.FileName(), "0", msgSkippedFile);
      } else if (isFile) {
        ExtractEntry(name, dataAt, size, mtime);
      } else {
        // Only an output this run wrote is linked to (its target declined,
        // skipped as existing or missing leaves the link out); one still
        // being written is awaited.
        c_.DrainBehind();
        const TTarget* target = Written(SlashToBackslash(link));
        if (!target)
          c_.ReportArchiveError(c_.FileName(), "0", msgSkippedFile);
        else if (c_.ToMemory())
          // Unpacked into memory: the link's bytes are its target's.
          ExtractEntry(name, target->DataAt, target->Size, mtime);
        else
          LinkEntry(target->Output, mtime);
      }
      if (oneEntry) break;
    }
    at = next;
  }
}

void TTarRun::Copy(int64_t Size) {
  // Whole buffers go out; the percentages the copy passed are reported
  // after each one, every change of them as for any stored data. A large
  // member moves in large blocks, which the archive's reader hands
  // straight to the system (one read and one write per block).
  int64_t done = 0, due = TUnBase::NextProgressPoint(true, c_.ProgressStep(), Size, 0);
  if (c_.FillOutputFrom(SharedArchive().Position(), Size, due)) return;
  size_t block = TUnTAR::kInputSize;
  uint8_t* buf = c_.InputBuffer();
  if (Size > int64_t(block)) {
    if (!big_) big_.reset(new uint8_t[kBigBlock]);
    buf = big_.get();
    block = kBigBlock;
  }
  while (done < Size) {
    size_t want = size_t(std::min<int64_t>(Size - done, int64_t(block)));
    size_t got = SharedArchive().Read(buf, want);
    if (got == 0) return c_.SetOutcome(TEntryOutcome::eoUnexpectedEnd);
    if (!c_.WriteOutput(buf, got)) return c_.SetOutcome(TEntryOutcome::eoWriteError);
    done += int64_t(got);
    c_.ProgressThrough(true, Size, done, due);
  }
}

void TTarRun::CreateFailed() {
  if (!c_.OutputRefused()) c_.RaiseArchiveError(c_.ArchiveFile(), msgOpenError);
  // A path the system cannot take, or one through a link: this entry only.
  c_.ReportArchiveError(c_.FileName(), "0", msgOpenError);
  c_.EndEntry();
}

void TTarRun::EndCopy(const std::string& Name, int64_t DataAt, int64_t Size) {
  // A copy that failed or ended early is no intact file.
  if (c_.Outcome() != TEntryOutcome::eoOk) {
    c_.ReportArchiveError(c_.FileName(), "0", msgWriteError);
  } else {
    written_.push_back({SlashToBackslash(Name), c_.FileName(), DataAt, Size});
  }
  c_.EndEntry();
}

void TTarRun::ExtractBehind(const std::string& Name, int64_t DataAt, int64_t Size, int64_t MTime) {
  if (!c_.CreateBehind(Size)) return CreateFailed();
  size_t filled = 0;
  try {
    if (!SharedArchive().Seek(DataAt)) {
      c_.SetOutcome(TEntryOutcome::eoUnexpectedEnd);
    } else {
      uint8_t* buf = c_.BehindBuffer();
      while (filled < size_t(Size)) {
        const size_t got = SharedArchive().Read(buf + filled, size_t(Size) - filled);
        if (got == 0) {
          c_.SetOutcome(TEntryOutcome::eoUnexpectedEnd);
          break;
        }
        filled += got;
      }
    }
  } catch (const Exception&) {
    c_.SetOutcome(TEntryOutcome::eoWriteError);
  }
  c_.NoteExtracted();
  TDateTime local;
  const TFileTime time = SetDateToShared == OrigDate && TryUnixToDateTime(MTime, local)
                             ? rtl::UnixTimeToFileTime(MTime)
                             : TFileTime(0);
  c_.QueueBehind(filled, time, -1, [this, Name, DataAt, Size](TBehindFile::TResult R) {
    if (R == TBehindFile::TResult::LinkKept || R == TBehindFile::TResult::CreateFailed)
      return CreateFailed();
    EndCopy(Name, DataAt, Size);
  });
}

void TTarRun::ExtractEntry(const std::string& Name, int64_t DataAt, int64_t Size, int64_t MTime) {
  if (!c_.AskHost()) return;
  c_.MakeOutputFolder();
  if (c_.WritesBehind(Size)) return ExtractBehind(Name, DataAt, Size, MTime);
  if (!c_.CreateOutput(Size)) return CreateFailed();
  try {
    if (!SharedArchive().Seek(DataAt))
      c_.SetOutcome(TEntryOutcome::eoUnexpectedEnd);
    else
      Copy(Size);
  } catch (const Exception&) {
    c_.SetOutcome(TEntryOutcome::eoWriteError);
  }
  c_.NoteExtracted();
  SetDate(MTime);
  c_.CloseOutput(0);
  EndCopy(Name, DataAt, Size);
}

const TTarRun::TTarget* TTarRun::Written(const std::string& Name) {
  for (; indexed_ < written_.size(); ++indexed_)
    index_[written_[indexed_].Name] = &written_[indexed_];
  auto it = index_.find(Name);
  return it == index_.end() ? nullptr : it->second;
}

void TTarRun::LinkEntry(const std::string& Target, int64_t MTime) {
  if (!c_.AskHost()) return;
  const std::string& fn = c_.FileName();
  // A link naming its own target has nothing to make.
  if (fn == Target) return c_.EndEntry();
  c_.MakeOutputFolder();
  if (!c_.ClaimOutputName()) {
    c_.ReportArchiveError(fn, "0", msgOpenError);
    return c_.EndEntry();
  }
  // The host accepted replacing a file of that name.
  if (rtl::EntryKindNoFollow(fn) == rtl::TEntryKind::File) rtl::RemoveFile(fn);
  c_.NoteExtracted();
  if (rtl::MakeHardLink(Target, fn)) return c_.EndEntry();
  if (!rtl::CopyFileTo(Target, fn, true)) {
    c_.SetOutcome(TEntryOutcome::eoCreateError);
    c_.ReportArchiveError(fn, "0", msgOpenError);
    return c_.EndEntry();
  }
  SetDate(MTime);
  c_.EndEntry();
}

void TTarRun::SetDate(int64_t MTime) {
  TDateTime local;
  if (SetDateToShared != OrigDate || c_.ToMemory() || !TryUnixToDateTime(MTime, local)) return;
  if (c_.OutputOpen())
    c_.SetOutputTime(rtl::UnixTimeToFileTime(MTime));
  else
    rtl::FileSetTimes(c_.FileName(), 0, 0, rtl::UnixTimeToFileTime(MTime));
}

// ---------------------------------------------------------------------------
// TUnTAR

namespace {

// Dates: the entries' Unix times are set by the run itself after closing,
// so the frame sets none.
const TExtractTraits kTraits = {
    .RunName = "TAR extraction",
    .Types = ArcTypeBit(atTAR),
    .SpecTarget = TSpecTarget::OutputPath,
    .SpecNamesOnly = false,
    .HostOrder = THostOrder::FileExistsFirst,
    .RecNum = TRecNumRule::NextExtracted,
    .Crc = TCrcKind::None,
    .Dates = TDateSource::None,
    .Catch = TRunCatch::Nothing,
};

}  // namespace

TUnTAR::TUnTAR(TComponent* AOwner) : TUnBase(AOwner, kTraits) {}

void TUnTAR::DoExtract() {
  // The run outlives the walk: the ends of the entries written behind use
  // it until RunFrame has waited for them.
  TTarRun run(*this);
  RunFrame([this, &run] {
    FireActivate();
    try {
      run.Walk();
    } catch (const std::bad_alloc&) {
      ReportArchiveError(FileName(), "0", msgOutOfMemory);
    }
  });
}
