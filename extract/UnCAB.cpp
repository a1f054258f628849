// The cabinet extraction run: reading a cabinet's records, routing each
// folder's uncompressed bytes to the files that own them, and walking on to
// the next cabinet of a set. Layouts: archive/HeadersCab.h (records and data
// blocks); the decoding of a block: decode/Mszip.h.
#include "extract/UnCAB.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/CabRecords.h"
#include "decode/Mszip.h"
#include "rtl/Coding.h"
#include "rtl/DateTime.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"

namespace {

struct TCabFileRec {
  uint32_t Size = 0;
  uint32_t Offset = 0;
  uint32_t DosDateTime = 0;  // already word-swapped
  uint16_t Attr = 0;
  std::string Name;       // as stored
  int Folder = -1;        // resolved folder index, -1: none
  bool FromPrev = false;  // began in an earlier cabinet
  bool ToNext = false;    // goes on in the next cabinet
};

struct TCabinet {
  std::string Path;
  uint16_t Flags = 0;
  uint16_t SetId = 0;
  uint8_t DataReserve = 0;
  std::string NextName, NextDisk = "0";
  std::vector<TCabFolder> Folders;
  std::vector<TCabFileRec> Files;
  bool FirstContinued = false;  // some record continues from the previous cabinet
  bool HasNext() const { return (Flags & kCabFlagNext) && !NextName.empty(); }
};

// Reads the cabinet open on the shared archive. False when it does not start
// with a cabinet header. Records that cannot be read whole end their lists.
bool ReadCabinet(TCabinet& c) {
  TSharedArchive& ar = SharedArchive();
  TCabInfo info;
  if (!ReadCabHeader(ar, 0, info)) return false;
  c.Flags = info.H.Flags;
  c.SetId = info.H.SetId;
  c.DataReserve = info.Reserve.Data;
  c.NextName = info.NextCabinet;
  c.NextDisk = info.NextDisk;
  c.Folders = ReadCabFolders(ar, info);
  int64_t pos = info.H.FilesOffset;
  const int last = int(c.Folders.size()) - 1;
  for (unsigned i = 0; i < info.H.FileCount; ++i) {
    TCabFile f;
    TCabFileRec rec;
    if (!ReadCabFile(ar, pos, f, rec.Name)) break;
    rec.Size = f.Size;
    rec.Offset = f.FolderOffset;
    rec.DosDateTime = SwapWords(f.DateTime);
    rec.Attr = f.Attributes;
    const uint16_t index = f.FolderIndex;
    if (last < 0) {
    } else if (index == kCabContinuedFromPrev || index == kCabContinuedPrevNext) {
      rec.Folder = 0;
      rec.FromPrev = true;
      rec.ToNext = index == kCabContinuedPrevNext;
      c.FirstContinued = true;
    } else if (index == kCabContinuedToNext) {
      rec.Folder = last;
      rec.ToNext = true;
    } else if (index <= last) {
      rec.Folder = index;
    }
    c.Files.push_back(std::move(rec));
  }
  return true;
}

// The name a cabinet gives for the next one, reduced to its file-name part:
// a cabinet names a file beside itself, never a path elsewhere.
std::string CabinetFilePart(const std::string& Name) {
  size_t cut = Name.find_last_of("\\/:");
  return cut == std::string::npos ? Name : Name.substr(cut + 1);
}

// A key under which two spellings of one path compare equal.
std::string PathKey(const std::string& Path) {
  std::string full = rtl::ExpandFileName(Path);
  return rtl::kWindows ? rtl::AnsiUpperCase(full) : full;
}

}  // namespace

// One run of TUnCAB::DoExtract, holding the state of the folder being
// decoded and of the file being written.
//
// Invariants:
//  1. pos_ counts the bytes the current folder has produced; files_[next_..]
//     are the folder's files not yet started, sorted by offset, and none of
//     them starts before pos_ unless its start lay inside the open file.
//  2. At most one output is open (open_), and then pos_ lies inside
//     [cur_.Offset, cur_.Offset + cur_.Size).
//  3. A file written behind (behind_) gets its bytes in the frame's buffer
//     and is handed over whole; its end then runs in entry order, telling
//     the host what the run's own write of it would have told, in the
//     same order: a failed create, a short write that ends the run, a bad
//     block, its outcome.
class TCabRun : public TDecodeSink {
 public:
  explicit TCabRun(TUnCAB& Owner) : c_(Owner) {}
  void Run();

  // Decoded bytes of the current folder, in order.
  bool Write(const uint8_t* Data, size_t Size) override;

 private:
  bool OpenCabinet(const std::string& Path, TCabinet& Cab);
  void AddFiles(const TCabinet& Cab, int Folder, bool Continuation);
  // The wanted files of a folder this run cannot decode (Quantum, an
  // unknown type): each reported and ended as unsupported, with no output.
  void ReportUndecoded(const TCabinet& Cab, int Folder);
  // Decodes the blocks of Cab's folder K; returns true when the folder goes
  // on in the next cabinet.
  bool DecodeFolder(const TCabinet& Cab, int K);
  // Decodes one block of the current folder; the message id of its failure.
  uint16_t DecodeBlock(const TCabBlock& Block);
  void FinishFolder();
  bool NextCabinet(TCabinet& Cab);

  // A block decoded to another length than it declares: every byte after
  // it would land at a wrong place, so the open file and every later file
  // of the folder fail (none of the later ones is created).
  void FailRestOfFolder();

  void Walk();
  void StartDue();
  void BeginFile(const TCabFileRec& F);
  void FinishFile();
  // A create the system or the frame refused: this file only.
  void CreateFailed();

  // How a file written behind ends.
  enum class TFileEnd : uint8_t {
    Whole,     // its data came to an end (perhaps short): FinishFile's end
    BadBlock,  // a block of another length than declared: FailRestOfFolder's
    Cut,       // the run ends inside it: the part it got, undated, no end
  };
  void HandOver(TFileEnd End);
  // What a file handed over still has to tell once it is written.
  struct TBehindEnd {
    TFileEnd End;
    bool Crc;             // it drew from a block that failed its checksum
    bool Short;           // it got fewer bytes than its size
    std::string Archive;  // BadBlock: the cabinet being read
  };
  // In entry order, once the file is written: its end as FinishFile or
  // FailRestOfFolder would give it after the run's own write.
  void EndBehind(TBehindFile::TResult R, const TBehindEnd& E);

  TUnCAB& c_;
  std::unique_ptr<TCabFolderDecoder> decoder_ = std::make_unique<TCabFolderDecoder>();
  std::set<std::string> visited_;
  std::string cabPath_;  // the cabinet open on the shared archive
  std::string cabKey_;   // its PathKey, taken once per cabinet
  uint16_t setId_ = 0;

  // The folder being decoded (possibly spanning cabinets).
  std::vector<TCabFileRec> files_;
  size_t next_ = 0;
  uint64_t pos_ = 0;
  bool folderActive_ = false;
  bool blockBad_ = false;
  size_t blockLeft_ = 0;    // bytes the current block may still produce
  bool blockOver_ = false;  // it produced more than it declares
  TCabBlock split_;         // first piece of a block split across cabinets
  bool haveSplit_ = false;

  // The file being written.
  TCabFileRec cur_;
  bool open_ = false;
  bool behind_ = false;     // written behind: its bytes go to out_
  uint8_t* out_ = nullptr;  // the frame's buffer of the file behind
  uint64_t written_ = 0;
  int64_t due_ = 0;  // the next byte count at which progress falls due (0: none)
  bool bad_ = false;
};

bool TCabRun::OpenCabinet(const std::string& Path, TCabinet& Cab) {
  Cab = TCabinet();
  Cab.Path = Path;
  cabPath_ = Path;
  cabKey_ = PathKey(Path);
  visited_.insert(cabKey_);
  return ReadCabinet(Cab);
}

void TCabRun::Run() {
  try {
    Walk();
  } catch (...) {
    // What the file behind got is left as the run's own write would have
    // left it.
    if (open_ && behind_) HandOver(TFileEnd::Cut);
    throw;
  }
}

void TCabRun::Walk() {
  TCabinet cab;
  if (!OpenCabinet(c_.ArchiveFile(), cab)) c_.RaiseArchiveError(c_.ArchiveFile(), msgBadFileHeader);
  setId_ = cab.SetId;
  bool continuing = false;  // the folder in progress goes on in this cabinet
  for (;;) {
    for (int k = 0; k < int(cab.Folders.size()); ++k) {
      bool goesOn;
      if (k == 0 && (continuing || cab.FirstContinued)) {
        // The first folder continues one of an earlier cabinet: decoded only
        // when the run has its beginning; otherwise its offsets count from a
        // start this run never saw.
        if (!continuing) continue;
        AddFiles(cab, 0, true);
        goesOn = DecodeFolder(cab, 0);
      } else {
        files_.clear();
        next_ = 0;
        pos_ = 0;
        haveSplit_ = false;
        folderActive_ = decoder_->Start(cab.Folders[size_t(k)].Compression);
        if (folderActive_)
          AddFiles(cab, k, false);
        else
          ReportUndecoded(cab, k);
        goesOn = folderActive_ && DecodeFolder(cab, k);
      }
      continuing = goesOn;
      if (!goesOn && folderActive_) FinishFolder();
    }
    if (!cab.HasNext() || !NextCabinet(cab)) break;
  }
  if (folderActive_) FinishFolder();
}

void TCabRun::AddFiles(const TCabinet& Cab, int Folder, bool Continuation) {
  size_t from = files_.size();
  for (const TCabFileRec& f : Cab.Files) {
    // Records of files begun in an earlier cabinet repeat a file this run
    // has already taken (or could not take) there.
    if (f.Folder != Folder || f.FromPrev) continue;
    files_.push_back(f);
  }
  std::stable_sort(files_.begin() + std::ptrdiff_t(from), files_.end(),
                   [](const TCabFileRec& a, const TCabFileRec& b) { return a.Offset < b.Offset; });
  if (Continuation) {
    std::inplace_merge(
        files_.begin() + std::ptrdiff_t(next_), files_.begin() + std::ptrdiff_t(from), files_.end(),
        [](const TCabFileRec& a, const TCabFileRec& b) { return a.Offset < b.Offset; });
  }
}

void TCabRun::ReportUndecoded(const TCabinet& Cab, int Folder) {
  for (const TCabFileRec& f : Cab.Files) {
    if (f.Folder != Folder || f.FromPrev) continue;
    c_.BuildOutputPath(f.Name);
    if (c_.FileName().empty() || !c_.Wanted(f.Name) || !c_.AskHost()) continue;
    c_.SetOutcome(TEntryOutcome::eoUnsupportedMethod);
    c_.ReportArchiveError(c_.FileName(), "0", msgUnsupportedMethod);
    c_.EndEntry();
  }
}

bool TCabRun::DecodeFolder(const TCabinet& Cab, int K) {
  const TCabFolder& f = Cab.Folders[size_t(K)];
  bool last = K + 1 == int(Cab.Folders.size());
  bool mayGoOn = last && Cab.HasNext();
  TBufferedReader& r = SharedArchive().Reader();
  r.Seek(f.DataOffset);
  if (r.Position() != int64_t(f.DataOffset)) return false;
  TCabBlock block;
  for (unsigned b = 0; b < f.BlockCount; ++b) {
    if (haveSplit_) {
      block = std::move(split_);
      haveSplit_ = false;
    } else {
      block.Data.clear();
      block.SumFailed = false;
    }
    // A block that cannot be read whole ends the folder's data: its files
    // then come out short and say so.
    if (!ReadCabBlock(r, Cab.DataReserve, block)) return false;
    if (mayGoOn && b + 1 == f.BlockCount && block.Uncompressed == 0) {
      split_ = std::move(block);
      haveSplit_ = true;
      return true;
    }
    blockBad_ = block.SumFailed;
    blockLeft_ = block.Uncompressed;
    blockOver_ = false;
    const uint64_t before = pos_;
    const uint16_t id = DecodeBlock(block);
    blockBad_ = false;
    if (blockOver_ || (id == 0 && pos_ - before != block.Uncompressed)) {
      FailRestOfFolder();
      return false;
    }
    // A refused write (disk full) is reported like every other failure that
    // ends the run, so that the host learns why the file got no OnEnd.
    if (id) {
      if (open_ && behind_) HandOver(TFileEnd::Cut);
      c_.RaiseArchiveError(c_.FileName(), id);
    }
    // Nothing more to write and nothing to carry on: the rest is not needed.
    if (!mayGoOn && !open_ && next_ >= files_.size()) return false;
  }
  if (mayGoOn) {
    for (const TCabFileRec& x : Cab.Files)
      if (x.ToNext) return true;
  }
  return false;
}

uint16_t TCabRun::DecodeBlock(const TCabBlock& Block) {
  const uint8_t* data = Block.Data.data();
  if (decoder_->IsLzx())
    return LzxMessage(decoder_->DecodeLzx(data, Block.Data.size(), Block.Uncompressed, *this));
  return CabBlockMessage(decoder_->Decode(data, Block.Data.size(), *this), decoder_->LastBlock());
}

bool TCabRun::Write(const uint8_t* Data, size_t Size) {
  // No block produces more than it declares: the rest is refused.
  if (Size > blockLeft_) {
    blockOver_ = true;
    Size = blockLeft_;
  }
  blockLeft_ -= Size;
  for (;;) {
    if (!open_) StartDue();
    if (Size == 0) return !blockOver_;
    if (open_) {
      uint64_t left = uint64_t(cur_.Offset) + cur_.Size - pos_;
      size_t take = Size < left ? Size : size_t(left);
      if (behind_) {
        std::memcpy(out_ + written_, Data, take);
      } else if (!c_.WriteOutput(Data, take)) {
        c_.SetOutcome(TEntryOutcome::eoWriteError);
        return false;
      }
      written_ += take;
      if (blockBad_) bad_ = true;
      pos_ += take;
      Data += take;
      Size -= take;
      // Every percentage step the piece passed is reported after it.
      c_.ProgressThrough(false, cur_.Size, int64_t(written_), due_);
      if (pos_ == uint64_t(cur_.Offset) + cur_.Size) FinishFile();
    } else {
      uint64_t gap = next_ < files_.size() ? files_[next_].Offset - pos_ : Size;
      size_t take = Size < gap ? Size : size_t(gap);
      pos_ += take;
      Data += take;
      Size -= take;
    }
  }
}

void TCabRun::StartDue() {
  while (!open_ && next_ < files_.size() && files_[next_].Offset <= pos_) {
    const TCabFileRec& f = files_[next_++];
    c_.BuildOutputPath(f.Name);
    if (c_.FileName().empty() || !c_.Wanted(f.Name)) continue;
    if (f.Offset < pos_) {
      // Its first bytes went to the file before it (overlapping records).
      c_.ReportArchiveError(c_.FileName(), "0", msgSkippedFile);
      continue;
    }
    BeginFile(f);
  }
}

void TCabRun::BeginFile(const TCabFileRec& F) {
  if (!c_.AskHost()) return;
  c_.MakeOutputFolder();
  // A small file is gathered whole and written by the frame's writers; one
  // going on in the next cabinet stays open across it, written here.
  const bool behind = !F.ToNext && F.Size <= TUnBase::kBehindEntry && c_.WritesBehind(F.Size);
  // The cabinet being read may be another one of the set than ArchiveFile.
  if (PathKey(c_.FileName()) == cabKey_ || !(behind ? c_.CreateBehind(F.Size) : c_.CreateOutput()))
    return CreateFailed();
  cur_ = F;
  open_ = true;
  behind_ = behind;
  out_ = behind ? c_.BehindBuffer() : nullptr;
  written_ = 0;
  bad_ = false;
  due_ = TUnBase::NextProgressPoint(false, c_.ProgressStep(), F.Size, 0);
  if (F.Size == 0) FinishFile();
}

void TCabRun::CreateFailed() {
  c_.SetOutcome(TEntryOutcome::eoCreateError);
  c_.ReportArchiveError(c_.FileName(), "0", msgOpenError);
  c_.EndEntry();
}

void TCabRun::FinishFile() {
  if (behind_) return HandOver(TFileEnd::Whole);
  if (bad_) c_.SetOutcome(TEntryOutcome::eoCrcError);
  if (written_ < cur_.Size) c_.SetOutcome(TEntryOutcome::eoUnexpectedEnd);
  open_ = false;
  // Dated, closed and given its attributes before OnEnd, so that the host
  // may move or delete the file there.
  c_.CloseOutput(cur_.DosDateTime, cur_.Attr);
  c_.FinishEntry(0);
}

void TCabRun::HandOver(TFileEnd End) {
  open_ = false;
  behind_ = false;
  const bool cut = End == TFileEnd::Cut;
  // Dated and given its attributes as CloseOutput would; a file the run
  // ends inside keeps the time of writing and its attributes, as the run's
  // own open file would.
  TFileTime time = 0;
  TDateTime local;
  if (!cut && SetDateToShared == OrigDate && rtl::DosDateTimeToDateTime(cur_.DosDateTime, local))
    time = rtl::LocalToUtcFileTime(rtl::DateTimeToFileTime(local));
  TBehindEnd e{End, bad_, written_ < cur_.Size, std::string()};
  // The archive a failed create's bad block is reported under: the one
  // being read now, not the one the run may have gone on to by the end.
  if (End == TFileEnd::BadBlock) e.Archive = c_.ArchiveFile();
  // A short write ends the run as the run's own one does, which leaves
  // its file open: neither dated nor given its attributes.
  c_.QueueBehind(
      size_t(written_), time, cut ? -1 : int64_t(cur_.Attr),
      [this, e = std::move(e)](TBehindFile::TResult R) { EndBehind(R, e); }, false);
}

void TCabRun::EndBehind(TBehindFile::TResult R, const TBehindEnd& E) {
  if (R == TBehindFile::TResult::LinkKept || R == TBehindFile::TResult::CreateFailed) {
    // The run's own create would have failed before any byte, so a bad
    // block came after a file not open.
    CreateFailed();
    if (E.End == TFileEnd::BadBlock) c_.ReportArchiveError(E.Archive, "0", msgBadBlock);
    return;
  }
  // A short write ends the run, as the run's own one does.
  if (R == TBehindFile::TResult::WriteFailed) c_.RaiseArchiveError(c_.FileName(), msgWriteError);
  if (E.End == TFileEnd::Cut) return;
  if (E.End == TFileEnd::BadBlock) {
    c_.ReportArchiveError(c_.FileName(), "0", msgBadBlock);
    c_.SetOutcome(TEntryOutcome::eoDataError);
  }
  if (E.Crc) c_.SetOutcome(TEntryOutcome::eoCrcError);
  if (E.Short) c_.SetOutcome(TEntryOutcome::eoUnexpectedEnd);
  c_.FinishEntry(0);
}

void TCabRun::FailRestOfFolder() {
  if (open_ && behind_) {
    HandOver(TFileEnd::BadBlock);
  } else {
    c_.ReportArchiveError(open_ ? c_.FileName() : c_.ArchiveFile(), "0", msgBadBlock);
    if (open_) {
      c_.SetOutcome(TEntryOutcome::eoDataError);
      FinishFile();
    }
  }
  while (next_ < files_.size()) {
    const TCabFileRec& f = files_[next_++];
    c_.BuildOutputPath(f.Name);
    if (c_.FileName().empty() || !c_.Wanted(f.Name) || !c_.AskHost()) continue;
    c_.SetOutcome(TEntryOutcome::eoDataError);
    c_.FinishEntry(0);
  }
  folderActive_ = false;
}

void TCabRun::FinishFolder() {
  StartDue();
  if (open_) FinishFile();
  // Files the folder's data never reached: each still gets its one OnEnd,
  // passing only when it had nothing to get.
  while (next_ < files_.size()) {
    pos_ = std::max<uint64_t>(pos_, files_[next_].Offset);
    StartDue();
    if (open_) FinishFile();
  }
  folderActive_ = false;
}

bool TCabRun::NextCabinet(TCabinet& Cab) {
  std::string shown = CabinetFilePart(Cab.NextName);
  std::string disk = Cab.NextDisk;
  std::string path = rtl::ExtractFilePath(Cab.Path) + shown;
  if (shown.empty()) return false;
  if (!rtl::FileExists(path)) {
    bool cancel = false;
    // The host is asked once it has heard of every file before the question.
    if (c_.OnNextCabinet) c_.DrainBehind();
    if (c_.OnNextCabinet) c_.OnNextCabinet(&c_, shown, disk, cancel);
    if (cancel) return false;
    if (!rtl::FileExists(path)) {
      c_.ReportArchiveError(shown, disk, msgFileNotFound);
      return false;
    }
  }
  // A set that leads back to a cabinet already read would never end.
  if (visited_.count(PathKey(path))) c_.RaiseArchiveError(c_.FileName(), msgCabinetNotInSet, disk);
  std::string current = Cab.Path;
  if (!SharedArchive().Close()) {
    c_.ReportArchiveError(c_.ArchiveFile(), disk, msgCloseError);
    return false;
  }
  if (!SharedArchive().Open(path)) {
    SharedArchive().Open(current);
    c_.ReportArchiveError(shown, disk, msgReadError);
    return false;
  }
  // From here on the run reads the new cabinet; after the run ArchiveFile
  // names the last cabinet opened.
  c_.StoreArchiveFile(path);
  if (!OpenCabinet(path, Cab)) c_.RaiseArchiveError(shown, msgBadFileHeader, disk);
  if (Cab.SetId != setId_) c_.RaiseArchiveError(c_.FileName(), msgCabinetNotInSet, disk);
  return true;
}

// ---------------------------------------------------------------------------
// TUnCAB

namespace {

const TExtractTraits kTraits = {
    .RunName = "cabinet extraction",
    .Types = ArcTypeBit(atCAB),
    .SpecTarget = TSpecTarget::OutputPath,
    .SpecNamesOnly = false,
    .HostOrder = THostOrder::FileExistsFirst,
    .RecNum = TRecNumRule::Candidates,
    .Crc = TCrcKind::None,
    .Dates = TDateSource::EntryHeader,
    .Catch = TRunCatch::Everything,
};

}  // namespace

TUnCAB::TUnCAB(TComponent* AOwner) : TUnBase(AOwner, kTraits) {}

void TUnCAB::DoExtract() {
  BuildOutputPath("");
  // The run outlives the walk: the ends of the files written behind use it
  // until RunFrame has waited for them.
  TCabRun run(*this);
  RunFrame([this, &run] {
    FireActivate();
    run.Run();
  });
}
