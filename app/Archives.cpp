// TfrmVor: the Archive File List page and the description found inside an
// archive.
#include "app/Main.h"
#include "archive/SharedArchive.h"
#include "extract/Extractors.h"
#include "extract/UnBase.h"
#include "extract/UnZIP.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"
#include "rtl/ShellIcons.h"

namespace {

// The file name part of a stored or output name: after its last "\" or ":"
// (and, on POSIX, "/", the platform's delimiter).
size_t NameCut(const std::string& Name) {
  size_t cut = Name.find_last_of(rtl::kWindows ? "\\:" : "\\:/");
  return cut == std::string::npos ? 0 : cut + 1;
}

std::string UpperAscii(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return S;
}

bool StartsWith(const std::string& S, const char* P) { return S.rfind(P, 0) == 0; }

bool OneOf(const std::string& S, std::initializer_list<const char*> List) {
  for (const char* p : List)
    if (S == p) return true;
  return false;
}

// Whether the extractor's current entry carries its declared unpacked size
// when OnBegin announces it (TUnZIP: the central header's).
bool DeclaresSizes(const TUnBase& X) { return dynamic_cast<const TUnZIP*>(&X) != nullptr; }

}  // namespace

int DescriptionRank(const std::string& FN) {
  const std::string name = UpperAscii(FN.substr(NameCut(FN)));
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  if (name == "VENDINFO.DIZ") return 11;
  if (name == "FILEID.DIZ" || name == "FILE_ID.DIZ") return 10;
  if (StartsWith(name, "README") || StartsWith(name, "READ_ME")) return 9;
  if (StartsWith(name, "WHATSNEW")) return 8;
  if (ext == ".TXT") return 7;
  if (ext == ".DOC") return 6;
  if (ext == ".DPR") return 5;
  if (OneOf(name, {"INDEX.HTML", "INDEX.HTM", "DEFAULT.HTML", "DEFAULT.HTM"})) return 4;
  if (ext == ".INF") return 3;
  if (OneOf(ext, {".HTML", ".HTM", ".PAS", ".H", ".C", ".CPP"})) return 1;
  return 0;
}

// --- The Archive File List page ---------------------------------------------------

void TfrmVor::btnArchiveListClick() {
  if (HeldBack()) return;
  Guard([&] {
    if (page_ == pgDescription || page_ == pgSearchResult) ScriviDB();
    TArchiveHold hold;  // detection and listing through one open
    arkvue2_->SetArchiveFile(TargetPath);
    arkvue2_->Activate();
    view_.SetListWidth(0);
    view_.SetSplitWidth(0);
    view_.SetPreviewWidth(0);
    view_.SetMemoVisible(false);
    view_.SetZipVisible(true);
    SetMargins();
    SetPage(pgArchiveList);
  });
}

void TfrmVor::Arkvue2Activate(TObject*) {
  view_.SetBusyCursor(true);
  view_.ZipBeginUpdate();
  view_.ZipClear();
}

void TfrmVor::Arkvue2Read(TObject*, int32_t, int32_t) {
  const TArcEntry& e = arkvue2_->Entry();
  const size_t cut = NameCut(e.FileName);
  TZipRow row;
  row.Name = e.FileName.substr(cut);
  row.ImageIndex = arkvue2_->IconIndex();
  row.Date = rtl::DateTimeToStr(e.FileDate);
  row.Size = std::to_string(e.UnpackedSize);
  row.Packed = std::to_string(e.PackedSize);
  row.Path = e.FileName.substr(0, cut);
  view_.ZipAddRow(row);
}

void TfrmVor::Arkvue2Deactivate(TObject*) {
  view_.ZipEndUpdate();
  view_.SetBusyCursor(false);
}

// --- The description inside an archive ------------------------------------------

void TfrmVor::LookInArchive(const std::string& FullKey) {
  // Detection, the listing and the extraction read the file through one
  // open: the first bytes are read once.
  TArchiveHold hold;
  arkvue1_->SetArchiveFile(FullKey);
  BestRank = 0;
  std::unique_ptr<TUnBase> extractor = NewExtractor(arkvue1_->ArcType());
  // Without a temporary folder there is no lookup.
  if (!extractor || TempPath.empty()) return;

  // Declared sizes, by output file name in archive order, so that an
  // entry announcing a gigantic file is never chosen. The ZIP extractor
  // announces each entry with the sizes of the central directory it walks;
  // for the other families a listing gathers them first.
  declared_.clear();
  if (!DeclaresSizes(*extractor)) {
    arkvue1_->OnRead = [this](TObject*, int32_t, int32_t) {
      const TArcEntry& e = arkvue1_->Entry();
      declared_[e.FileName.substr(NameCut(e.FileName))].push_back(int64_t(e.UnpackedSize));
    };
    arkvue1_->Activate();
    arkvue1_->OnRead = nullptr;
  }

  // The chosen entries are unpacked in memory: no file is made, so none of
  // the temporary folder's can be overwritten or deleted.
  struct TCleanUp {
    TfrmVor& F;
    ~TCleanUp() { F.declared_.clear(); }
  } cleanUp{*this};

  TUnBase& x = *extractor;
  x.SetMemoryOutput(size_t(kMaxDescriptionFile));
  x.SetUseStoredDirs(false);
  x.SetFileSpec("*.*");
  x.OnBegin = [this](TObject* S, const std::string& FN, int32_t R, bool& E) {
    UnZIP1Begin(S, FN, R, E);
  };
  x.OnEnd = [this](TObject* S, const std::string& FN, bool P) { UnZIP1End(S, FN, P); };
  // The type Arkvue1 just detected, with the same settings: the file is
  // not read again.
  x.TakeArchiveFile(*arkvue1_);
  x.SetExtractDir(rtl::IncludeTrailingPathDelimiter(TempPath));
  x.Extract();
}

void TfrmVor::UnZIP1Begin(TObject* Sender, const std::string& FN, int32_t, bool& Extract) {
  Extract = false;
  EntryChosen = false;
  const std::string name = FN.substr(NameCut(FN));
  // The declared size of this entry: the extractor's own, or the first
  // listed one of that name not yet announced.
  int64_t size = 0;
  const auto* x = dynamic_cast<const TUnBase*>(Sender);
  if (x && DeclaresSizes(*x)) {
    size = x->UnpackedSize();
  } else if (auto it = declared_.find(name); it != declared_.end() && !it->second.empty()) {
    size = it->second.front();
    it->second.pop_front();
  }
  if (size > kMaxDescriptionFile || size < 0) return;
  const int rank = DescriptionRank(FN);
  if (rank > BestRank) {
    BestRank = rank;
    Extract = true;
    EntryChosen = true;
  }
}

void TfrmVor::UnZIP1End(TObject* Sender, const std::string& FN, bool CRC_PASS) {
  // The extractor of the lookup, which holds the entry's bytes.
  const auto* x = dynamic_cast<const TUnBase*>(Sender);
  if (CRC_PASS && EntryChosen && x && x->ToMemory()) {
    view_.MemoClear();
    try {
      // An entry longer than its limit failed its write: it is not shown.
      view_.MemoLoad(x->MemoryOutput());
      source_ = TDescSource::ArchiveEntry;
      sourceDetail_ = FN.substr(NameCut(FN));
    } catch (const std::exception&) {
      // The memo holds what could be loaded.
    }
    view_.SetMemoModified(false);
  }
}
