#include "extract/UnBase.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "extract/ZipCrypto.h"
#include "rtl/FileSys.h"
#include "rtl/LinkSafe.h"
#include "rtl/Paths.h"
#include "rtl/Shell.h"
#include "rtl/Streams.h"

// ---------------------------------------------------------------------------
// Output sink for decoders: WriteOutput plus the CRC of the format.

class TUnBase::TOutputSink : public TDecodeSink {
 public:
  explicit TOutputSink(TUnBase& Run) : run_(Run) {}
  bool Write(const uint8_t* Data, size_t Size) override {
    // Past the declared size only the part up to it is written (and
    // counted); the decoder is then refused.
    const size_t room = run_.OutputRoom(Size);
    if (room < Size) {
      if (room && run_.WriteOutput(Data, room)) run_.UpdateCrc(Data, room);
      return false;
    }
    if (!run_.WriteOutput(Data, Size)) return false;
    run_.UpdateCrc(Data, Size);
    return true;
  }

 private:
  TUnBase& run_;
};

// ---------------------------------------------------------------------------
// TPackedInput

TPackedInput::TPackedInput(TUnBase& Run, int64_t Packed, bool Always, TZipCrypto* Crypto)
    : run_(Run),
      total_(Packed < 0 ? 0 : Packed),
      left_(total_),
      always_(Always),
      crypto_(Crypto),
      due_(TUnBase::NextProgressPoint(Always, Run.ProgressStep(), total_, 0)) {}

size_t TPackedInput::Pull(const uint8_t*& Data) {
  int64_t done = HandedOut();
  // Everything handed out so far has been used by the time more is asked for.
  if (done > 0) run_.ProgressThrough(always_, total_, done, due_);
  if (left_ <= 0) return 0;
  int64_t want = std::min<int64_t>(left_, int64_t(TUnBase::kInputSize));
  // A decoder's piece is cut where the next percentage becomes due, so that
  // progress fires at the same byte counts as a test after every packed
  // byte would (a decoder may stop pulling once its stream ends). Stored
  // data are copied whole, so their pieces are not cut: cut at every
  // change of the percentage, a small entry would go out in 100 writes.
  if (!always_ && due_ > done && due_ - done < want) want = due_ - done;
  uint8_t* buf = run_.InputBuffer();
  size_t got = SharedArchive().Read(buf, size_t(want));
  if (got == 0) {
    shortRead_ = true;
    left_ = 0;
    return 0;
  }
  if (crypto_) crypto_->Decrypt(buf, got);
  left_ -= int64_t(got);
  Data = buf;
  return got;
}

// ---------------------------------------------------------------------------
// Construction and the run skeleton.

TUnBase::TUnBase(TComponent* AOwner, const TExtractTraits& Traits)
    : TZipCommon(AOwner), traits_(Traits) {
  SetProgressNotify(Ten);
  SetFileSpec("*.*");
  SetSetDateTo(OrigDate);
}

TUnBase::~TUnBase() = default;

void TUnBase::Extract() { DoExtract(); }

void TUnBase::RunFrame(const std::function<void()>& Walk) {
  TArchiveRun run(traits_.RunName);
  progressStep_ = (int(ProgressNotify()) + 1) * 5;
  count_ = 0;
  extracted_ = 0;
  filledInParallel_ = 0;
  ForgetFileSystem();
  bool reported = false;
  deactivateDue_ = true;
  // Progress events come from the run's thread as it reads: writing behind
  // would let them pass the ends of earlier entries.
  behindOn_ = behindWorkers_ > 0 && !toMemory_ && !OnProgress;
  behindSeen_ = 0;
  try {
    if (ArchiveFile().empty()) RaiseArchiveError(ArchiveFile(), msgInvalidFileName);
    if (!AcceptsType(ArcType())) RaiseArchiveError(ArchiveFile(), msgWrongType);
    if (!SharedArchive().Open(ArchiveFile())) RaiseArchiveError(ArchiveFile(), msgOpenError);
    archiveOpen_ = true;
    try {
      input_.reset(new uint8_t[kInputSize + 2]);
      sink_ = std::make_unique<TOutputSink>(*this);
      Walk();
      DrainBehind();
    } catch (...) {
      // The entries written behind came before what ended the run: their
      // ends come first, unless one of them ends the run itself.
      std::exception_ptr failure = std::current_exception();
      try {
        DrainBehind();
      } catch (...) {
        failure = std::current_exception();
      }
      StopBehind();
      try {
        std::rethrow_exception(failure);
      } catch (...) {
        // The entry being written ends with the outcome of what ended the
        // run; the report comes before OnDeactivate, as a raised error's does.
        const bool inEntry = OutputOpen();
        if (inEntry) SetOutcome(CaughtFailure().Outcome);
        ReportRunFailure(inEntry ? FileName() : ArchiveFile());
        reported = true;
        CleanUpRun();
        throw;
      }
    }
    CleanUpRun();
  } catch (...) {
    if (!reported) ReportRunFailure(ArchiveFile());
    if (!RunSwallows()) throw;
  }
}

bool TUnBase::RunSwallows() const {
  try {
    throw;
  } catch (const EArchiveBusy&) {
    return false;
  } catch (const E_RAISE&) {
    return traits_.Catch != TRunCatch::Nothing;
  } catch (const std::exception&) {
    return traits_.Catch == TRunCatch::Everything;
  } catch (...) {
    return false;
  }
}

void TUnBase::ReportRunFailure(const std::string& FN) {
  if (!RunSwallows()) return;
  const TCaughtFailure f = CaughtFailure();
  if (f.Message && !f.Told) ReportArchiveError(FN, "0", f.Message);
}

void TUnBase::CleanUpRun() {
  StopBehind();
  out_.reset();
  memoryOpen_ = false;
  outName_.clear();
  input_.reset();
  sink_.reset();
  inflate_.reset();
  SharedArchive().Release();
  archiveOpen_ = false;
  ForgetFileSystem();
  if (deactivateDue_ && OnDeactivate) OnDeactivate(this);
}

void TUnBase::ForgetFileSystem() {
  folders_.clear();
  claimed_.clear();
  lastFolder_.clear();
  lastMade_ = false;
  dirKey_.clear();
  dirFull_.clear();
  arcKey_.clear();
  arcFull_.clear();
  absent_.clear();
}

void TUnBase::FireActivate() {
  if (OnActivate) OnActivate(this);
}

// ---------------------------------------------------------------------------
// Output paths.

namespace {

bool IsDelim(char C) { return C == '\\' || C == '/'; }

// Reserved device names of Windows, matched on the part before the first
// "." with trailing blanks removed (Windows resolves "con .txt" to CON too).
bool IsDeviceName(const std::string& Component) {
  std::string base = Component.substr(0, Component.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0))
    return base[3] >= '1' && base[3] <= '9';
  return false;
}

// A component that must not reach the file system as a name of its own:
// "." and "..", and on Windows any run of dots and blanks (which Windows
// trims to "." or "" and so resolves to a folder above).
bool IsNavigation(const std::string& C, bool Windows) {
  if (C == "." || C == "..") return true;
  if (!Windows || C.empty()) return false;
  return C.find_first_not_of(". ") == std::string::npos;
}

}  // namespace

std::string TUnBase::HarmlessComponent(const std::string& Component) {
  std::string c = Component;
  for (char& ch : c)
    if (ch == ':' || static_cast<unsigned char>(ch) < 0x20) ch = '_';
  if (IsDeviceName(c)) c.insert(0, 1, '_');
  return c;
}

std::string TUnBase::OutputPathFor(const std::string& Name, const std::string& Dir,
                                   bool UseStoredDirs, bool Windows) {
  const char delim = Windows ? '\\' : '/';
  std::string name = Name;
  for (char& c : name)
    if (IsDelim(c)) c = '\\';

  // The system's drive strip for stored folders: "C:\x" loses 3 characters,
  // "C:x" 2, "\x" its "\". What is left may still be rooted ("\\srv\x"), so
  // empty components are dropped below as well.
  if (UseStoredDirs) {
    size_t colon = name.find(':');
    if (colon != std::string::npos)
      name.erase(0, std::min(name.size(), name.find('\\') == 2 ? size_t(3) : size_t(2)));
    else if (!name.empty() && name[0] == '\\')
      name.erase(0, 1);
  }

  // The file part: after the last "\" (on Windows also after a ":", which
  // can only be a drive or a stream name there).
  size_t cut = name.find_last_of(Windows ? "\\:" : "\\");
  std::string file = cut == std::string::npos ? name : name.substr(cut + 1);
  std::string folder = cut == std::string::npos ? std::string() : name.substr(0, cut);
  if (IsNavigation(file, Windows)) file.clear();

  std::string out = Dir;
  if (!out.empty() && !IsDelim(out.back())) out += delim;
  if (UseStoredDirs) {
    size_t start = 0;
    while (start <= folder.size()) {
      size_t end = folder.find('\\', start);
      if (end == std::string::npos) end = folder.size();
      std::string comp = folder.substr(start, end - start);
      start = end + 1;
      if (comp.empty() || IsNavigation(comp, Windows)) continue;
      out += Windows ? HarmlessComponent(comp) : comp;
      out += delim;
    }
  }
  if (!file.empty()) out += Windows ? HarmlessComponent(file) : file;
  return out;
}

void TUnBase::BuildOutputPath(const std::string& Name) { BuildPath(Name, UseStoredDirs()); }

void TUnBase::BuildFlatOutputPath(const std::string& Name) { BuildPath(Name, false); }

void TUnBase::BuildPath(const std::string& Name, bool StoredDirs) {
  if (Name.empty()) {
    entry_.FileName.clear();
    return;
  }
  if (ExtractDir().empty()) SetExtractDir(rtl::CurrentFolder());
  // A relative folder is taken from the current folder (the system rooted
  // it at the drive's root instead, writing somewhere the caller never
  // named). Inside a run it is expanded once: the current folder is the
  // run's.
  if (!archiveOpen_ || dirFull_.empty() || dirKey_ != ExtractDir()) {
    dirKey_ = ExtractDir();
    dirFull_ = rtl::IsAbsolutePath(dirKey_)
                   ? dirKey_
                   : rtl::IncludeTrailingPathDelimiter(rtl::ExpandFileName(dirKey_));
    outRoot_ = rtl::IncludeTrailingPathDelimiter(dirFull_);
  }
  entry_.FileName = OutputPathFor(Name, dirFull_, StoredDirs, rtl::kWindows);
}

bool TUnBase::Wanted(const std::string& StoredName) const {
  switch (traits_.SpecTarget) {
    case TSpecTarget::None: return true;
    case TSpecTarget::StoredPath:
      return WildcardMatch(StripDrive(FileSpec()), StripDrive(SlashToBackslash(StoredName)),
                           traits_.SpecNamesOnly);
    case TSpecTarget::OutputPath:
      return WildcardMatch(StripDrive(FileSpec()), StripDrive(SlashToBackslash(FileName())),
                           traits_.SpecNamesOnly);
  }
  return false;
}

// ---------------------------------------------------------------------------
// Host questions.

bool TUnBase::AskHost() {
  if (!behind_.empty()) {
    PumpBehind(SIZE_MAX);
    // A name still being written is not there yet to be seen, and the
    // host may ask what became of it: its end comes first.
    if (!inFlight_.empty() && inFlight_.count(NameKey(FileName()))) DrainBehind();
  }
  outcome_ = TEntryOutcome::eoOk;
  made_.clear();
  lastPercent_ = 0;
  ResetCrc();
  int32_t recNum = 0;
  switch (traits_.RecNum) {
    case TRecNumRule::Candidates: recNum = ++count_; break;
    case TRecNumRule::NextExtracted: recNum = extracted_ + 1; break;
    case TRecNumRule::Extracted: recNum = extracted_; break;
    case TRecNumRule::Zero: recNum = 0; break;
  }
  const std::string fn = FileName();
  bool accept = true;
  absent_.clear();
  auto askExists = [&] {
    if (!accept || !OnFileExists) return;
    // What is seen here also tells CreateOutput whether the name is free.
    // In a folder this run made, a name it has not used is free.
    const rtl::TEntryKind k = toMemory_ ? rtl::TEntryKind::Other
                              : InMadeFolder(fn) && !claimed_.count(NameKey(fn))
                                  ? rtl::TEntryKind::Missing
                                  : rtl::EntryKindNoFollow(fn);
    if (k == rtl::TEntryKind::Missing) absent_ = fn;
    if (k == rtl::TEntryKind::File || k == rtl::TEntryKind::Link) OnFileExists(this, fn, accept);
  };
  auto askBegin = [&] {
    if (accept && OnBegin) OnBegin(this, fn, recNum, accept);
  };
  if (traits_.HostOrder == THostOrder::FileExistsFirst) {
    askExists();
    askBegin();
  } else {
    askBegin();
    askExists();
  }
  return accept;
}

// ---------------------------------------------------------------------------
// Output file.

bool TUnBase::OutputExists(const std::string& Path) {
  const rtl::TEntryKind k = rtl::EntryKindNoFollow(Path);
  return k == rtl::TEntryKind::File || k == rtl::TEntryKind::Link;
}

rtl::TChainResult TUnBase::OutputChain(bool Create) {
  const std::string& fn = FileName();
  if (fn.size() > rtl::MaxPathLength()) return rtl::TChainResult::TooLong;
  std::string folder = rtl::ExcludeTrailingPathDelimiter(rtl::ExtractFilePath(fn));
  if (folder.size() <= 2) return rtl::TChainResult::Ok;
  // Below the extraction folder every level must be a real folder: one
  // reached through a link or junction would put the output elsewhere.
  if (!outRoot_.empty() && folder.size() >= outRoot_.size() &&
      folder.compare(0, outRoot_.size(), outRoot_) == 0)
    return rtl::FolderChainBelow(outRoot_, folder, Create, archiveOpen_ ? &folders_ : nullptr);
  if (Create && !rtl::DirectoryExists(folder)) rtl::ForceFolders(folder);
  return rtl::TChainResult::Ok;
}

namespace {

// FNV-1a over a name with ASCII letters folded, one character at a time.
constexpr uint64_t kKeyStart = 1469598103934665603ull;
uint64_t KeyStep(uint64_t H, char C) {
  return (H ^ uint8_t(C >= 'a' && C <= 'z' ? C - 'a' + 'A' : C)) * 1099511628211ull;
}

}  // namespace

uint64_t TUnBase::NameKey(const std::string& FN) {
  uint64_t h = kKeyStart;
  for (char c : FN) h = KeyStep(h, c);
  return h;
}

bool TUnBase::FolderInFlight() const {
  // The key of every folder of the chain below the extraction folder comes
  // on the way: a key is the hash of a prefix.
  const std::string& fn = FileName();
  uint64_t h = kKeyStart;
  for (size_t i = 0; i < fn.size(); ++i) {
    if (i > outRoot_.size() && rtl::IsPathDelimiter(fn[i]) && inFlight_.count(h)) return true;
    h = KeyStep(h, fn[i]);
  }
  return false;
}

bool TUnBase::InMadeFolder(const std::string& FN) {
  // Windows gives a file more names than its own (a short 8.3 name, names
  // that differ in the case of any letter): only a look tells there.
  if (rtl::kWindows || !archiveOpen_ || folders_.empty()) return false;
  size_t cut = FN.size();
  while (cut > 0 && !rtl::IsPathDelimiter(FN[cut - 1])) --cut;
  if (cut < 2) return false;
  // Entries come folder by folder: the last answer mostly holds.
  if (lastFolder_.size() == cut - 1 && FN.compare(0, cut - 1, lastFolder_) == 0) return lastMade_;
  auto it = folders_.find(FN.substr(0, cut - 1));
  if (it == folders_.end()) return false;  // not known yet: no answer to keep
  lastFolder_ = it->first;
  lastMade_ = it->second;
  return lastMade_;
}

void TUnBase::MakeOutputFolder() {
  if (toMemory_) return;
  // A folder must not take the name of a file still being written: the
  // file comes first, as it would entry after entry (and the folder then
  // fails as it would).
  if (!inFlight_.empty() && FolderInFlight()) DrainBehind();
  OutputChain(true);
}

namespace {

// Whether two names denote the same file. Names are compared in full form;
// Windows compares without regard to case, as its file systems do.
bool SameName(std::string_view a, std::string_view b) {
  if (!rtl::kWindows) return a == b;
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// The last component of a path (expansion never changes it, unless it is
// "." or "..", which ends no output name).
std::string_view LastPart(const std::string& P) {
  size_t cut = P.size();
  while (cut > 0 && !rtl::IsPathDelimiter(P[cut - 1]) && !(rtl::kWindows && P[cut - 1] == ':'))
    --cut;
  return std::string_view(P).substr(cut);
}

bool SameFile(const std::string& A, const std::string& B) {
  // Most names differ in their last part: no expansion needed then.
  const std::string_view la = LastPart(A), lb = LastPart(B);
  if (la != "." && la != ".." && lb != "." && lb != ".." && !la.empty() && !lb.empty() &&
      !SameName(la, lb))
    return false;
  return SameName(rtl::ExpandFileName(A), rtl::ExpandFileName(B));
}

}  // namespace

bool TUnBase::NamesArchive(const std::string& FN) {
  if (!archiveOpen_) return SameFile(FN, ArchiveFile());
  // A cabinet set moves ArchiveFile on to the next cabinet.
  if (arcFull_.empty() || arcKey_ != ArchiveFile()) {
    arcKey_ = ArchiveFile();
    arcFull_ = rtl::ExpandFileName(arcKey_);
  }
  return SameFile(FN, arcFull_);
}

bool TUnBase::ClaimOutputName() {
  // What is at the name may go: only once the run is known to go on.
  if (!behind_.empty()) DrainBehind();
  return ClaimName(true);
}

bool TUnBase::ClaimName(bool LinkAtName) {
  refused_ = false;
  const std::string& fn = FileName();
  // Nothing written to memory can overwrite the archive.
  if (fn.empty() || IsDelim(fn.back()) || (!toMemory_ && NamesArchive(fn))) {
    SetOutcome(TEntryOutcome::eoCreateError);
    return false;
  }
  if (toMemory_) return true;
  // Too long for the system, or below a link: refused for this entry. A
  // link at the name itself is replaced (the host accepted an existing
  // file there), never written through. A folder of the chain that is
  // missing or a file is the system's failure, as any failed create.
  const rtl::TChainResult chain = OutputChain(false);
  if (chain != rtl::TChainResult::Ok ||
      (LinkAtName && rtl::EntryKindNoFollow(fn) == rtl::TEntryKind::Link && !rtl::RemoveLink(fn))) {
    refused_ = chain == rtl::TChainResult::Ok || chain == rtl::TChainResult::TooLong ||
               chain == rtl::TChainResult::Link;
    SetOutcome(TEntryOutcome::eoCreateError);
    return false;
  }
  if (InMadeFolder(fn)) {
    if (claimed_.empty()) claimed_.reserve(1024);
    claimed_.insert(NameKey(fn));
  }
  return true;
}

bool TUnBase::NameFree(const std::string& FN) {
  return (InMadeFolder(FN) && !claimed_.count(NameKey(FN))) ||
         rtl::EntryKindNoFollow(FN) == rtl::TEntryKind::Missing;
}

bool TUnBase::ClaimForCreate(int64_t DeclaredSize, bool& Absent) {
  Absent = !absent_.empty() && absent_ == FileName();
  absent_.clear();
  // A create that may replace an existing file waits for the files before
  // it: one of them may still end the run, and a serial run would then
  // never have touched this one.
  if (!behind_.empty() && !toMemory_) {
    if (!Absent) Absent = NameFree(FileName());
    if (!Absent) DrainBehind();
  }
  out_.reset();
  limit_ = DeclaredSize;
  written_ = 0;
  // A new output of the same entry (a second decoding attempt) starts
  // within its declared size again.
  if (outcome_ == TEntryOutcome::eoSizeExceeded) outcome_ = TEntryOutcome::eoOk;
  return ClaimName(false);
}

bool TUnBase::CreateOutput(int64_t DeclaredSize) {
  bool absent = false;
  if (!ClaimForCreate(DeclaredSize, absent)) return false;
  if (toMemory_) {
    memory_.clear();
    memoryOpen_ = true;
    return true;
  }
  const std::string fn = FileName();
  // Created without following a link at the name: a link there (the host
  // accepted replacing what is there) is removed and a new file made in its
  // place, so that nothing is written through it.
  TFileStream::TCreateResult r = TFileStream::CreateNoFollow(fn, absent, out_);
  if (r == TFileStream::TCreateResult::Link) {
    if (!rtl::RemoveLink(fn)) {
      refused_ = true;
      SetOutcome(TEntryOutcome::eoCreateError);
      return false;
    }
    r = TFileStream::CreateNoFollow(fn, true, out_);
  }
  if (r != TFileStream::TCreateResult::Created) {
    out_.reset();
    SetOutcome(TEntryOutcome::eoCreateError);
    return false;
  }
  outName_ = fn;
  if (absent && !behind_.empty()) made_ = fn;
  return true;
}

bool TUnBase::WriteOutput(const void* Buffer, size_t Count) {
  if (memoryOpen_) {
    const size_t room = OutputRoom(Count);
    if (room > memoryLimit_ - memory_.size()) return false;
    memory_.append(static_cast<const char*>(Buffer), room);
    written_ += int64_t(room);
    return room == Count;
  }
  if (!out_) return false;
  if (Count == 0) return true;
  const size_t room = OutputRoom(Count);
  if (room && out_->Write(Buffer, int64_t(room)) != int64_t(room)) return false;
  written_ += int64_t(room);
  return room == Count;
}

bool TUnBase::FillOutputFrom(int64_t Offset, int64_t Count, int64_t& Due) {
  const TFileStream* in = SharedArchive().Stream();
  if (fillThreads_ == 0 || Count < kParallelFill || !out_ || written_ != 0 || !in ||
      (limit_ >= 0 && Count > limit_) || Offset < 0 || Count > SharedArchive().Size() - Offset ||
      !out_->OnMemoryFileSystem())
    return false;
  const auto progress = [&](int64_t Done) { ProgressThrough(true, Count, Done, Due); };
  switch (out_->FillFrom(*in, Offset, Count, fillThreads_, progress)) {
    case TFileStream::TFillResult::Filled:
      written_ = Count;
      ++filledInParallel_;
      SharedArchive().Seek(Offset + Count);
      return true;
    case TFileStream::TFillResult::WriteFailed:
      SetOutcome(TEntryOutcome::eoWriteError);
      return true;
    case TFileStream::TFillResult::Declined: break;
  }
  return false;
}

size_t TUnBase::OutputRoom(size_t Count) {
  if (limit_ < 0 || int64_t(Count) <= limit_ - written_) return Count;
  SetOutcome(TEntryOutcome::eoSizeExceeded);
  return size_t(std::max<int64_t>(0, limit_ - written_));
}

void TUnBase::CloseOutput(uint32_t DosDateTime) { CloseWith(DosDateTime, -1); }

void TUnBase::CloseOutput(uint32_t DosDateTime, uint32_t Attr) { CloseWith(DosDateTime, Attr); }

void TUnBase::SetOutputTime(TFileTime Utc) {
  if (out_) out_->SetTimes(0, 0, Utc);
}

namespace {
constexpr uint32_t kDosAttrBits = rtl::faReadOnly | rtl::faHidden | rtl::faSysFile | rtl::faArchive;
}  // namespace

void TUnBase::CloseWith(uint32_t DosDateTime, int64_t Attr) {
  memoryOpen_ = false;
  if (!out_) return;
  // Through the handle, after the last write: no write moves the time
  // once it is set, and no name is looked up again.
  if (SetDateToShared == OrigDate && traits_.Dates != TDateSource::None) {
    TDateTime local;
    if (rtl::DosDateTimeToDateTime(DosDateTime, local))
      out_->SetTimes(0, 0, rtl::LocalToUtcFileTime(rtl::DateTimeToFileTime(local)));
  }
  // POSIX keeps only the read-only bit, which the handle can take; Windows
  // sets the bits by name once the file is closed.
  const bool byHandle = Attr >= 0 && out_->SetReadOnly((Attr & rtl::faReadOnly) != 0);
  out_.reset();
  if (Attr >= 0 && !byHandle) ApplyAttributes(uint32_t(Attr));
}

void TUnBase::ApplyAttributes(uint32_t Attr) {
  if (outName_.empty()) return;
  rtl::FileSetAttr(outName_, Attr & kDosAttrBits);
}

// ---------------------------------------------------------------------------
// CRC and outcome.

void TUnBase::ResetCrc() {
  crc32_ = kCrc32Init;
  crc16_ = kCrc16Init;
}

void TUnBase::UpdateCrc(const void* Data, size_t Size, TCrcKind Kind) {
  if (Kind == TCrcKind::Crc32)
    crc32_ = Crc32Update(crc32_, Data, Size);
  else if (Kind == TCrcKind::Crc16)
    crc16_ = Crc16Update(crc16_, Data, Size);
}

uint32_t TUnBase::CrcValue(TCrcKind Kind) const {
  if (Kind == TCrcKind::Crc32) return Crc32Final(crc32_);
  if (Kind == TCrcKind::Crc16) return crc16_;
  return 0;
}

void TUnBase::SetOutcome(TEntryOutcome O) {
  if (outcome_ == TEntryOutcome::eoOk) outcome_ = O;
}

void TUnBase::EntryCaught() {
  const TCaughtFailure f = CaughtFailure();
  SetOutcome(f.Outcome);
  if (f.Message && !f.Told) ReportArchiveError(FileName(), "0", f.Message);
}

void TUnBase::FinishEntry(uint32_t StoredCrc) {
  if (traits_.Crc != TCrcKind::None && CrcValue(traits_.Crc) != StoredCrc)
    SetOutcome(TEntryOutcome::eoCrcError);
  // An output that could not be created was reported as such (25134).
  if (outcome_ != TEntryOutcome::eoOk && outcome_ != TEntryOutcome::eoCreateError)
    ReportArchiveError(FileName(), "0", msgCrcFailed);
  EndEntry();
}

void TUnBase::EndEntry() {
  if (Deferring()) {
    Defer(TBehindItem::TKind::End, FileName(), std::string(), 0);
    behind_.back().Made = std::move(made_);
    made_.clear();
    return;
  }
  if (!emitting_) made_.clear();
  if (OnEnd) OnEnd(this, FileName(), outcome_ == TEntryOutcome::eoOk);
}

void TUnBase::ReportArchiveError(const std::string& FN, const std::string& VolumeID, int ECode) {
  if (Deferring()) return Defer(TBehindItem::TKind::Error, FN, VolumeID, ECode);
  TZipCommon::ReportArchiveError(FN, VolumeID, ECode);
}

void TUnBase::RaiseArchiveError(const std::string& FN, int ECode, const std::string& VolumeID) {
  if (Deferring()) DrainBehind();
  TZipCommon::RaiseArchiveError(FN, ECode, VolumeID);
}

// ---------------------------------------------------------------------------
// Write-behind.

unsigned TUnBase::WriteBehindWorkers() {
  const unsigned n = std::thread::hardware_concurrency();
  return n <= 1 ? 0 : std::min(4u, n - 1);
}

bool TUnBase::WritesBehind(int64_t Size) {
  if (!behindOn_ || Size < 0 || uint64_t(Size) > kBehindEntry) return false;
  if (pool_) return true;
  if (++behindSeen_ < behindStartAfter_) return false;
  pool_ = std::make_unique<TWritePool>(behindWorkers_, kBehindBytes);
  if (pool_->Workers() == 0) {
    // No thread to be had: the run writes every file itself.
    pool_.reset();
    behindOn_ = false;
    return false;
  }
  return true;
}

bool TUnBase::CreateBehind(int64_t Size) {
  bool absent = false;
  if (!ClaimForCreate(Size, absent)) return false;
  // A file record (with its buffer) of an earlier entry is used again: the
  // entries of a run come in thousands, their sizes mostly alike.
  std::unique_ptr<TBehindFile> f;
  if (spare_.empty()) {
    f = std::make_unique<TBehindFile>();
  } else {
    f = std::move(spare_.back());
    spare_.pop_back();
    f->Result = TBehindFile::TResult::Written;
    f->Created = false;
    f->Error.clear();
    f->Done.store(false, std::memory_order_relaxed);
  }
  f->Path = FileName();
  f->Absent = absent;
  if (f->Capacity < size_t(Size) || !f->Data) {
    // Rounded up, so that a record serves the sizes near its first.
    f->Capacity = std::max<size_t>(size_t(Size) + size_t(Size) / 4, 4096);
    f->Data.reset(new uint8_t[f->Capacity]);
  }
  f->Size = size_t(Size);
  behindFile_ = std::move(f);
  return true;
}

uint8_t* TUnBase::BehindBuffer() { return behindFile_ ? behindFile_->Data.get() : nullptr; }

void TUnBase::QueueBehind(size_t Filled, TFileTime LastWrite, int64_t Attr, TBehindThen Then,
                          bool StampShort) {
  TBehindItem item;
  item.Kind = TBehindItem::TKind::File;
  item.File = std::move(behindFile_);
  item.File->Size = std::min(Filled, item.File->Size);
  item.File->LastWrite = LastWrite;
  item.File->Attr = Attr;
  item.File->StampShort = StampShort;
  item.Then = std::move(Then);
  item.Outcome = outcome_;
  item.Key = NameKey(item.File->Path);
  ++inFlight_[item.Key];
  TBehindFile& f = *item.File;
  behind_.push_back(std::move(item));
  pool_->Submit(f);
  // The ends that are due go out now; the list of what is waiting stays
  // short (its files' bytes are bounded by the pool).
  PumpBehind(kBehindItems);
}

void TUnBase::DrainBehind() { PumpBehind(0); }

void TUnBase::PumpBehind(size_t Keep) {
  while (!behind_.empty()) {
    TBehindItem& front = behind_.front();
    if (front.File && !pool_->IsDone(*front.File)) {
      if (behind_.size() <= Keep) return;
      pool_->Wait(*front.File);
    }
    TBehindItem item = std::move(front);
    behind_.pop_front();
    RunBehindItem(item);
    if (item.File && item.File->Capacity <= kSpareCapacity && spare_.size() < kSpares)
      spare_.push_back(std::move(item.File));
  }
}

void TUnBase::RunBehindItem(TBehindItem& Item) {
  // The entry's state as it was when the item was made, for the events and
  // the extractor's end; the current entry's back afterwards.
  // A file's name is its path (the worker is done with it).
  struct TSwap {
    TUnBase& b;
    TBehindItem& i;
    std::string& name;
    bool refused;
    TSwap(TUnBase& B, TBehindItem& I)
        : b(B), i(I), name(I.File ? I.File->Path : I.Name), refused(B.refused_) {
      b.emitting_ = true;
      std::swap(b.entry_.FileName, name);
      std::swap(b.outcome_, i.Outcome);
    }
    ~TSwap() {
      std::swap(b.entry_.FileName, name);
      std::swap(b.outcome_, i.Outcome);
      b.refused_ = refused;
      b.emitting_ = false;
    }
  } swap(*this, Item);
  switch (Item.Kind) {
    case TBehindItem::TKind::Error: return ReportArchiveError(Item.FN, Item.Text, Item.Code);
    case TBehindItem::TKind::End: return EndEntry();
    case TBehindItem::TKind::Box: return InformationBox(Item.Text);
    case TBehindItem::TKind::File: break;
  }
  const TBehindFile& f = *Item.File;
  if (auto it = inFlight_.find(Item.Key); it != inFlight_.end() && --it->second == 0)
    inFlight_.erase(it);
  switch (f.Result) {
    case TBehindFile::TResult::Written: break;
    case TBehindFile::TResult::WriteFailed: SetOutcome(TEntryOutcome::eoWriteError); break;
    case TBehindFile::TResult::LinkKept:
    case TBehindFile::TResult::CreateFailed:
      refused_ = f.Result == TBehindFile::TResult::LinkKept;
      SetOutcome(TEntryOutcome::eoCreateError);
      rtl::TellLastError(f.Error);
      break;
  }
  try {
    Item.Then(f.Result);
  } catch (...) {
    // The entry's end ended the run where a serial run would have ended:
    // what came after it is never told, and what was made for it goes.
    RemoveLaterFiles();
    StopBehind();
    throw;
  }
}

void TUnBase::Defer(TBehindItem::TKind Kind, const std::string& FN, std::string Text,
                    int32_t Code) {
  TBehindItem item;
  item.Kind = Kind;
  item.Name = FileName();
  item.FN = FN;
  item.Text = std::move(Text);
  item.Code = Code;
  item.Outcome = outcome_;
  behind_.push_back(std::move(item));
}

void TUnBase::RemoveLaterFiles() {
  // The workers finish the files being written; those not begun are never
  // made. A name that is no longer a file is someone else's now.
  pool_.reset();
  auto remove = [](const std::string& P) {
    if (rtl::EntryKindNoFollow(P) == rtl::TEntryKind::File) rtl::RemoveFile(P);
  };
  for (const TBehindItem& i : behind_) {
    if (i.File && i.File->Created && i.File->Absent) remove(i.File->Path);
    if (!i.Made.empty()) remove(i.Made);
  }
  // The entry at hand, when its own file was made after the one that ended
  // the run (closed first: Windows removes no open file).
  if (!made_.empty()) {
    if (out_ && outName_ == made_) out_.reset();
    remove(made_);
    made_.clear();
  }
}

void TUnBase::StopBehind() {
  // Files not begun are dropped, those being written finished: nothing
  // touches an item once the pool is gone.
  pool_.reset();
  behind_.clear();
  inFlight_.clear();
  behindFile_.reset();
  spare_.clear();
  emitting_ = false;
}

// ---------------------------------------------------------------------------
// Stored data and progress.

void TUnBase::CopyStored(int64_t Count, TCrcKind Kind) {
  TPackedInput in(*this, Count, true);
  CopyPacked(in, Kind);
}

void TUnBase::CopyPacked(TPackedInput& In, TCrcKind Kind) {
  const uint8_t* data = nullptr;
  while (size_t n = In.Pull(data)) {
    const size_t room = OutputRoom(n);
    if (room < n) {
      // Data past the declared size: the entry has failed already.
      if (WriteOutput(data, room)) UpdateCrc(data, room, Kind);
      return;
    }
    if (!WriteOutput(data, n)) {
      SetOutcome(TEntryOutcome::eoWriteError);
      throw E_RAISE(ArcMessage(msgWriteError), msgWriteError);
    }
    UpdateCrc(data, n, Kind);
  }
  if (In.ShortRead()) SetOutcome(TEntryOutcome::eoUnexpectedEnd);
}

namespace {

// Done * 100 div Total without overflow for any sizes below 2^62.
int Percent(int64_t Total, int64_t Done) {
  if (Done >= Total) return Done == Total ? 100 : int(Done / Total * 100);
  uint64_t t = uint64_t(Total), d = uint64_t(Done);
  while (t > (uint64_t(1) << 56)) {
    t >>= 1;
    d >>= 1;
  }
  return int(d * 100 / t);
}

}  // namespace

bool TUnBase::ProgressDue(bool Always, int Step, uint8_t& Last, int64_t Total, int64_t Done) {
  if (Done <= 0 || Total <= 0) return false;
  int p = Percent(Total, Done);
  uint8_t previous = Last;
  Last = uint8_t(std::min(p, 255));
  return (Always || (Step > 0 && p % Step == 0)) && Last != previous;
}

int64_t TUnBase::NextProgressPoint(bool Always, int Step, int64_t Total, int64_t Done) {
  if (Total <= 0 || Done >= Total) return Total;
  int p = Percent(Total, Done);
  int target = Always || Step <= 0 ? p + 1 : (p / Step + 1) * Step;
  if (target > 100) return Total;
  // The smallest d with d * 100 div Total >= target: ceil(target * Total / 100),
  // computed in two parts so that target * Total cannot overflow.
  int64_t q = Total / 100, r = Total % 100;
  int64_t d = q * target + (r * target + 99) / 100;
  return std::min(std::max(d, Done + 1), Total);
}

void TUnBase::Progress(bool Always, int64_t Total, int64_t Done) {
  if (ProgressDue(Always, progressStep_, lastPercent_, Total, Done) && OnProgress)
    OnProgress(this, FileName(), lastPercent_);
}

void TUnBase::ProgressThrough(bool Always, int64_t Total, int64_t Done, int64_t& Due) {
  if (Due <= 0 || Due > Done) return;
  if (Total >= 100) {
    // Every whole percentage is some done count's here, so the points up
    // to Done are exactly the percentages after the last one reported up
    // to Done's (every one, or the multiples of the step); no point needs
    // to be found first.
    const int to = Percent(Total, std::min(Done, Total));
    for (int p = lastPercent_ + 1; p <= to; ++p) {
      if (!Always && (progressStep_ <= 0 || p % progressStep_ != 0)) continue;
      lastPercent_ = uint8_t(p);
      if (OnProgress) OnProgress(this, FileName(), lastPercent_);
    }
    Due = Done < Total ? NextProgressPoint(Always, progressStep_, Total, Done) : 0;
    return;
  }
  for (; Due > 0 && Due <= Done;
       Due = Due < Total ? NextProgressPoint(Always, progressStep_, Total, Due) : 0)
    Progress(Always, Total, Due);
}

TDecodeSink& TUnBase::OutputSink() { return *sink_; }

void TUnBase::RefuseMethod() {
  SetOutcome(TEntryOutcome::eoUnsupportedMethod);
  InformationBox(ArcMessage(msgUnsupportedMethod));
}

void TUnBase::CopyPackedShown(TPackedInput& In, TCrcKind Kind) {
  try {
    CopyPacked(In, Kind);
  } catch (const E_RAISE& e) {
    InformationBox(e.Message());
  }
}

void TUnBase::InflateEntry(TPackedInput& In) {
  if (!inflate_) inflate_ = std::make_unique<TInflate>(TInflate::kWindowSize);
  TInflate& decoder = *inflate_;
  decoder.Reset();
  TInflateResult r = decoder.Decode(In, OutputSink());
  Progress(false, In.Total(), int64_t(decoder.InputUsed()));
  SetOutcome(InflateOutcome(r));
  // Stream errors end the entry silently; a refused write outside a Huffman
  // block (the entry's final flush) is the write error of the run.
  if (r == TInflateResult::WriteFailed && outcome_ != TEntryOutcome::eoSizeExceeded &&
      InflateMessage(r, decoder.LastBlock()) == msgWriteError)
    RaiseArchiveError(FileName(), msgWriteError);
}

uint64_t TUnBase::InflateUsed() const { return inflate_ ? inflate_->InputUsed() : 0; }

void TUnBase::InformationBox(const std::string& Text) {
  if (Deferring()) return Defer(TBehindItem::TKind::Box, FileName(), Text, 0);
  rtl::Messages().Information(FileName(), Text);
}
