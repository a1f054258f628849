// TKVX: properties, opening and closing, the index load and the save.
#include "kvx/KVX.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "kvx/BFStream.h"
#include "kvx/LookupCache.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"

using namespace kvx;

std::function<void()> TKVX::ProcessMessages;

TKVX::TKVX(TComponent* AOwner) : TComponent(AOwner) {}

TKVX::~TKVX() {
  if (!active_) return;
  try {
    Close();
  } catch (...) {
    // Nothing can be reported from here. The working files hold the only
    // copy of the changes, so they stay where they are.
    DiscardSession(true);
  }
}

void TKVX::Loaded() {
  if (!pendingOpen_) return;
  pendingOpen_ = false;
  std::string name = fileName_;
  fileName_.clear();
  SetFileName(name);
}

void TKVX::SetFilter(const TKey& V) {
  filter_ = MakeKey(V);
  filterActive_ = !filter_.empty();
  grepCompiled_ = false;
}

void TKVX::SetUseGrepMatch(bool V) {
  useGrep_ = V;
  grepCompiled_ = false;
}

void TKVX::SetFileName(const std::string& V) {
  std::string full = V.empty() ? std::string() : rtl::ExpandFileName(V);
  std::string current = fileName_.empty() ? std::string() : rtl::ExpandFileName(fileName_);
  if (full == current) return;
  if (!full.empty() && rtl::ExtractFileExt(full).empty()) full += ".KVX";
  if (IsLoading()) {
    // Stored properties are assigned in any order; open once all are set.
    fileName_ = full;
    pendingOpen_ = !full.empty();
    return;
  }
  // A close that fails keeps the session and FileName, so the caller can
  // retry; the new file is then not opened.
  if (active_) Close();
  fileName_ = full;
  if (!fileName_.empty()) {
    try {
      Open();
    } catch (...) {
      fileName_.clear();
      throw;
    }
  }
  if (OnFileAssigned) OnFileAssigned(this);
}

// --- Progress ----------------------------------------------------------------

void TKVX::StartProgress(int Total, TProgressOrigin Kind) {
  progressStep_ = std::max(Total, 0) / 10 + 1;
  progressKind_ = Kind;
}

void TKVX::ProgressStep(int I) {
  if (I % progressStep_ != 0) return;
  if (!ProcessMessages && !ProgressUpdate) return;
  if (ProcessMessages) ProcessMessages();
  if (ProgressUpdate) ProgressUpdate(this, I * 10 / progressStep_, progressKind_);
}

void TKVX::EndProgress() {
  if (ProgressUpdate) ProgressUpdate(this, 0, progressKind_);
}

// --- Open ----------------------------------------------------------------

void TKVX::Open() {
  divertedTo_.clear();
  if (holdLock_ && !readOnly_) TakeLock(lock_);
  try {
    if (!rtl::FileExists(fileName_)) {
      // A read-only open inspects; it never creates what it was asked to read.
      if (readOnly_) Raise<EKVXFileError>(msgFileNotFound, fileName_);
      rtl::TFileLock lock;
      TakeLock(lock);
      if (!rtl::FileExists(fileName_)) CreateEmptyDatabase(fileName_);
    }
    // A read-only session that reads the file where it stands needs no
    // working files: none is made (creating and removing a file costs more
    // than a short lookup). ReadDatabaseFile makes them if it must copy.
    if (!readOnly_ || !rtl::OpenFilesSurviveReplace()) ReserveWorkFiles();
  } catch (...) {
    lock_.Release();
    throw;
  }
  try {
    TAskPassword ask;
    if (OnDemandPassword) ask = [this](TPassword& P) { OnDemandPassword(this, P); };
    TReadInfo info = ReadDatabaseFile(fileName_, dataWorkName_, indexWorkName_, password_, ask,
                                      rtl::OpenFilesSurviveReplace());
    if (info.ReadOnlyAttr) readOnly_ = true;
    stamp_ = info.Stamp;
    std::unique_ptr<TBFStream> index;
    const bool lazy = lazyIndex_ && readOnly_;
    try {
      if (lazy) {
        // The whole section, mapped or read at once, walked where it stands.
        auto section = std::make_unique<TFileView>();
        bool read;
        if (info.Source) {
          read = section->Open(*info.Source, info.IndexOffset, info.IndexLength);
          dataFile_.OpenDeferred(dataWorkName_, std::move(info.Source), info.DataOffset,
                                 info.DataLength);
        } else {
          auto in = OpenFileStream(indexWorkName_, fmOpenRead, msgFileNotFound);
          read = section->Open(*in, 0, info.IndexLength);
          dataFile_.Open(dataWorkName_);
        }
        if (!read) Raise<EKVXIndexError>(msgNotValidKVX, fileName_);
        StartProgress(0, poOpening);
        OpenScan(std::move(section), info);
        EndProgress();
      } else if (info.Source) {
        // The very file just checked, even if its name is replaced meanwhile.
        index = std::make_unique<TBFStream>(*info.Source, info.IndexOffset, info.IndexLength);
        sourceIndex_ = {info.IndexOffset, info.IndexLength};
        dataFile_.OpenDeferred(dataWorkName_, std::move(info.Source), info.DataOffset,
                               info.DataLength);
      } else {
        index = std::make_unique<TBFStream>(indexWorkName_, -1, fmOpenRead);
        dataFile_.Open(dataWorkName_);
      }
    } catch (const EStreamError&) {
      RaiseFileError(LastOsError(), fileName_, msgFileNotFound);
    }
    try {
      if (!lazy) LoadIndex(*index, info.IndexLength);
    } catch (const EKVXError&) {
      throw;
    } catch (const std::bad_alloc&) {
      Raise<EKVXIndexError>(msgNotValidKVX, fileName_);
    }
  } catch (...) {
    DiscardSession(false);
    throw;
  }
  active_ = true;
  modified_ = false;
}

// Reads the index section (IndexLength bytes from In's position) into the
// key lists (the layout is in kvx/KVXFile.h). Entries are appended to their
// list and, since each group stands in descending order in a sound file,
// each list is reversed and then checked (one comparison per entry), and
// sorted only when the check fails.
void TKVX::LoadIndex(TBFStream& in, int64_t indexLength) {
  auto notValid = [this]() { Raise<EKVXIndexError>(msgNotValidKVX, fileName_); };

  int32_t n = 0;
  if (!in.ReadInteger(n)) notValid();
  if (n < 0 || int64_t(n) * kEntryMinSize > indexLength - 4) notValid();

  StartProgress(n, poOpening);
  // Case sensitivity comes from this file alone (KVXCaseSensitive below).
  data_.SetCaseSensitive(false);
  admin_.SetCaseSensitive(false);
  data_.SetSorted(false);
  admin_.SetSorted(false);
  try {
    data_.SetCapacity(n);
  } catch (const EKVXListError&) {
    notValid();
  }
  const int64_t dataLength = dataFile_.Size();
  std::string_view key;
  int32_t fields[3];
  for (int32_t i = 0; i < n; ++i) {
    if (!in.ReadEntry(key, fields)) notValid();
    TIndex entry;
    entry.Offset = fields[0];
    entry.Size = fields[1];
    entry.Flags = uint32_t(fields[2]);
    if (entry.Offset < 0 || entry.Size < 0 || int64_t(entry.Offset) + entry.Size > dataLength)
      notValid();
    try {
      (entry.Flags & ifAdmin ? admin_ : data_).AddIndex(key, entry);
    } catch (const EKVXListError&) {
      IndexMemoryFailure();
    }
    ProgressStep(i + 1);
  }
  FinishIndex();
}

// An entry could not be put into its list: both are emptied.
void TKVX::IndexMemoryFailure() {
  data_.EmptyAndClear();
  admin_.EmptyAndClear();
  data_.SetSorted(true);
  admin_.SetSorted(true);
  Raise<EKVXIndexError>(msgIndexMemory, fileName_);
}

// Orders the freshly filled lists, reads the case sensitivity and makes
// the first item current.
void TKVX::FinishIndex() {
  OrderEntries(admin_);
  int at;
  if (admin_.Find("KVXCaseSensitive", at)) {
    std::string value;
    ReadAdmin(at, value);
    if (value.size() == 1 && value[0] == 1) data_.SetCaseSensitive(true);
  }
  OrderEntries(data_);
  itemIndex_ = 0;
  adminPos_ = 0;
  currentKey_ = data_.Count() > 0 ? TKey(data_.Strings(0)) : TKey();
  bof_ = eof_ = false;
  EndProgress();
}

// Loads the lists as LoadIndex would from the walked section. What FindKey
// found stays the current item.
void TKVX::BuildLists() {
  std::unique_ptr<TIndexScan> scan = std::move(scan_);
  const bool found = lazyCurrent_;
  const TKey key = currentKey_;
  lazyCurrent_ = false;
  const size_t n = scan->Group(false).size() + scan->Group(true).size();
  StartProgress(int(n), poOpening);
  data_.SetCaseSensitive(false);
  admin_.SetCaseSensitive(false);
  data_.SetSorted(false);
  admin_.SetSorted(false);
  try {
    data_.SetCapacity(int(scan->Group(false).size()));
    for (bool admin : {true, false})
      for (const TIndexScan::TEntry& e : scan->Group(admin))
        (admin ? admin_ : data_).AddIndex(scan->Key(e), scan->Index(e));
  } catch (const EKVXListError&) {
    IndexMemoryFailure();
  }
  FinishIndex();
  int at;
  if (found && data_.Find(key, at)) {
    itemIndex_ = at;
    currentKey_.assign(data_.Strings(at));
  }
}

// Starts a lazy session on the index section: through the lookup cache
// when one fits this very file, else by the walk, after which a large
// sorted section gets its cache.
void TKVX::OpenScan(std::unique_ptr<TFileView> Section, const TReadInfo& Info) {
  std::string cacheFile, collation;
  TLookupCache cache;
  bool known = false;  // a cache of this very file is there
  const bool cacheable = !lookupCacheFolder_.empty() && !Info.Protected && Info.HasIdentity &&
                         Info.IndexLength >= kLookupCacheMinIndex;
  if (cacheable) {
    collation = rtl::CollationIdentity();
    cacheFile = LookupCacheFile(lookupCacheFolder_, fileName_);
    known = !collation.empty() && ReadLookupCache(cacheFile, cache) &&
            cache.Identity == Info.Identity && cache.IndexOffset == Info.IndexOffset &&
            cache.IndexLength == Info.IndexLength && cache.DataLength == Info.DataLength &&
            cache.Collation == collation;
  }
  // A cache of Step 0 tells that the file's groups are not in order.
  scan_ = std::make_unique<TIndexScan>(std::move(Section), dataFile_.Size(), fileName_,
                                       known && cache.Step > 0 ? &cache : nullptr);
  itemIndex_ = 0;
  adminPos_ = 0;
  currentKey_.clear();
  bof_ = eof_ = false;
  // Read now, as the load does: a value that cannot be read refuses the
  // file. The cache was made in the case mode the file gives.
  const bool caseSensitive = ScanCaseSensitive();
  if (!scan_->Walked() && caseSensitive != cache.CaseSensitive) scan_->Walk();
  if (!cacheable || known || collation.empty()) return;
  // Only what the walk read is described: the file must still be the one
  // whose identity the open took.
  TFileIdentity now;
  if (dataFile_.Source() && !(dataFile_.Source()->Identity(now) && now == Info.Identity)) return;
  TLookupCacheWriter out(cacheFile);
  if (!out.Ready()) return;
  TLookupCache made;
  if (!scan_->Sample(caseSensitive, kLookupSampleStep, made)) made.Step = 0;
  made.Identity = Info.Identity;
  made.IndexOffset = Info.IndexOffset;
  made.IndexLength = Info.IndexLength;
  made.DataLength = Info.DataLength;
  made.CaseSensitive = caseSensitive;
  made.Collation = collation;
  out.Commit(made);
}

// A lazy session's case sensitivity, as FinishIndex reads it.
bool TKVX::ScanCaseSensitive() {
  if (lazyCase_ < 0) {
    lazyCase_ = 0;
    if (const TIndexScan::TEntry* e = scan_->Find("KVXCaseSensitive", true, false)) {
      TMemoryStream m;
      ReadValue(scan_->Index(*e), m);
      lazyCase_ = m.Size() == 1 && m.Memory()[0] == 1;
    }
  }
  return lazyCase_ == 1;
}

// List holds one group's entries in the file's order, unsorted. Reversed, a
// sound file's group is strictly ascending; otherwise (written under another
// collation, or by another program) the entries are put in ascending
// collation order, and of keys equal under the collation the one that came
// first in the file stays.
void TKVX::OrderEntries(TIndexList& List) {
  List.Reverse();
  if (List.FirstUnordered() < 0) return;
  struct TItem {
    std::string sortKey;
    TKey key;
    TIndex entry;
  };
  const bool cs = List.CaseSensitive();
  std::vector<TItem> items;
  items.reserve(size_t(List.Count()));
  // The list is the file's order reversed.
  for (int i = List.Count() - 1; i >= 0; --i) {
    std::string_view k = List.Strings(i);
    items.push_back({rtl::CollateSortKey(k, !cs), TKey(k), List.Index(i)});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const TItem& a, const TItem& b) { return a.sortKey < b.sortKey; });
  List.EmptyAndClear();
  List.SetSorted(false);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0 && items[i].sortKey == items[i - 1].sortKey) continue;
    List.AddIndex(items[i].key, items[i].entry);
  }
  List.SetSorted(true);
}

// --- Close -------------------------------------------------------------------

void TKVX::Close() {
  if (scan_) {
    // Nothing can have changed: a lazy session is read-only.
    StartProgress(0, poClosing);
    DiscardSession(false);
    EndProgress();
    return;
  }
  StartProgress(Count(), poClosing);
  const bool save = !readOnly_ && modified_;
  // Appends still held back are written first: a failure keeps the session.
  if (save && !dataFile_.Flush()) RaiseFileError(LastOsError(), fileName_, msgCannotExtend);
  // Values written in another order than their keys' are saved in key order
  // (admin values first, as Pack lays them out), so that every walk (a
  // search, a clean-up) reads them in one sweep until the next changes.
  std::vector<TRun> order;
  if (save && saveOnClose_ && ValuesScattered()) {
    order.reserve(size_t(admin_.Count() + data_.Count()));
    for (int i = 0; i < admin_.Count(); ++i)
      order.push_back({admin_.Index(i).Offset, admin_.Index(i).Size});
    for (int i = 0; i < data_.Count(); ++i)
      order.push_back({data_.Index(i).Offset, data_.Index(i).Size});
  }
  if (save && saveOnClose_) {
    SaveIndex(!order.empty());
  } else if (ProgressUpdate || ProcessMessages) {
    for (int i = 0; i < Count(); ++i) ProgressStep(i);  // the entries are released
  }
  if (save) {
    rtl::TFileLock lock;
    TakeLock(lock);
    std::string target = SaveTarget();
    TSectionSource data = dataFile_.Contents();
    if (!order.empty()) data.Runs = &order;
    if (!saveOnClose_ && dataFile_.Source()) {
      // The index as loaded is still where the open found it.
      WriteDatabaseFile(target, data,
                        {*dataFile_.Source(), sourceIndex_.Offset, sourceIndex_.Length}, password_);
      RefreshLookupCache(target, nullptr);
    } else {
      auto index = OpenFileStream(indexWorkName_, fmOpenRead, msgFileNotFound);
      int64_t length = index->Seek(0, soEnd);
      const TSectionLayout layout = WriteDatabaseFile(target, data, {*index, 0, length}, password_);
      index.reset();
      RefreshLookupCache(target, saveOnClose_ ? &layout : nullptr);
    }
    if (target != fileName_) divertedTo_ = target;
    fileName_ = target;
  }
  DiscardSession(false);
  EndProgress();
  if (!divertedTo_.empty() && OnDiverted) OnDiverted(this);
}

void TKVX::TakeLock(rtl::TFileLock& Lock) {
  if (lock_.Held()) return;
  const std::string name = LockFileName(fileName_);
  switch (Lock.Acquire(name, lockTimeout_)) {
    case rtl::TFileLock::TResult::Locked:
    case rtl::TFileLock::TResult::NoFile: return;
    case rtl::TFileLock::TResult::Busy: Raise<EKVXFileError>(msgLockBusy, name);
    case rtl::TFileLock::TResult::Failed:
      Raise<EKVXFileError>(msgLockFailed, name + ": " + rtl::LastErrorMessage());
  }
}

// Writes the index working file anew: N, the admin entries, then the data
// entries, each group from the last key to the first. InKeyOrder: the
// offsets are those of the values laid out back to back in key order, admin
// values first. The lists stay as they are, so that a failed save can be
// retried.
void TKVX::SaveIndex(bool InKeyOrder) {
  TTempBFStream out(indexWorkName_);
  out.WriteInteger(data_.Count() + admin_.Count());
  // Where every kLookupSampleStep-th entry of each group starts in the
  // section (file order: the group's last key first). A list in strictly
  // ascending order, as a sorted list always is (it refuses keys equal to
  // one it holds), is written in the strictly descending order the cache
  // needs; an unsorted one gets a cache of Step 0.
  TLookupCache& samples = savedSamples_;
  samples = {};
  if (!admin_.Sorted() || !data_.Sorted()) samples.Step = 0;
  samples.Entries = uint32_t(data_.Count() + admin_.Count());
  samples.CaseSensitive = data_.CaseSensitive();
  int64_t at = 4;  // the section offset of the next entry
  // Where each group's values start in key order, and the end of each
  // value (walked backwards as the entries are written).
  int64_t adminEnd = 0, dataEnd = 0;
  if (InKeyOrder) {
    for (int i = 0; i < admin_.Count(); ++i) adminEnd += admin_.Index(i).Size;
    dataEnd = adminEnd;
    for (int i = 0; i < data_.Count(); ++i) dataEnd += data_.Index(i).Size;
  }
  auto put = [&](const TIndexList& list, int i, int64_t& end) {
    const TIndex& e = list.Index(i);
    const std::string_view key = list.Strings(i);
    TLookupCache::TGroup& g = samples.Group(&list == &admin_);
    if (samples.Step && (list.Count() - 1 - i) % kLookupSampleStep == 0)
      g.Samples.push_back(uint32_t(at));
    at += int64_t(std::min<size_t>(key.size(), kMaxKeyLength)) + 13;
    g.End = uint32_t(at);
    ++g.Count;
    out.WriteKey(TKey(key));
    end -= e.Size;
    out.WriteInteger(InKeyOrder ? int32_t(end) : e.Offset);
    out.WriteInteger(e.Size);
    out.WriteInteger(int32_t(e.Flags));
  };
  for (int i = admin_.Count() - 1; i >= 0; --i) put(admin_, i, adminEnd);
  int step = 0;
  for (int i = data_.Count() - 1; i >= 0; --i) {
    put(data_, i, dataEnd);
    ProgressStep(step++);
  }
  out.Commit();
}

void TKVX::RefreshLookupCache(const std::string& Target, const TSectionLayout* Layout) {
  if (lookupCacheFolder_.empty()) return;
  // The database file is saved: nothing here may fail the save.
  try {
    const std::string file = LookupCacheFile(lookupCacheFolder_, Target);
    bool made = false;
    if (Layout && password_.empty() && Layout->IndexLength >= kLookupCacheMinIndex &&
        Layout->IndexLength <= INT32_MAX) {
      TLookupCache& c = savedSamples_;
      c.Collation = rtl::CollationIdentity();
      c.IndexOffset = Layout->IndexOffset;
      c.IndexLength = Layout->IndexLength;
      c.DataLength = Layout->DataLength;
      TLookupCacheWriter out(file);
      // The identity of the file as it stands after the replace (a rename
      // changes its ctime), taken under the save lock, so the very file
      // written: unless its length says otherwise.
      if (!c.Collation.empty() && out.Ready()) {
        TFileStream f(Target, fmOpenRead | fmShareDenyWrite);
        made = f.Identity(c.Identity) &&
               c.Identity.Size == uint64_t(Layout->IndexOffset + Layout->IndexLength) &&
               out.Commit(c);
      }
    }
    if (!made) rtl::RemoveFile(file);
  } catch (...) {
  }
  savedSamples_ = {};
}

// The name to save under. When the file changed on disk since the open (a
// save by another process, even within the same second), it is not
// overwritten unless BeforeOverWrite allows it: the save goes to "1." and
// the bare name, in the same folder, repeated while that name is taken.
std::string TKVX::SaveTarget() {
  if (StampOf(fileName_) == stamp_) return fileName_;
  bool ok = false;
  if (BeforeOverWrite) BeforeOverWrite(this, ok);
  if (ok) return fileName_;
  std::string folder = rtl::ExtractFilePath(fileName_);
  std::string name = rtl::ExtractFileName(fileName_);
  do name = "1." + name;
  while (rtl::FileExists(folder + name));
  return folder + name;
}

std::vector<std::string> TKVX::WorkFileNames() const {
  std::vector<std::string> names;
  for (const std::string* n : {&dataWorkName_, &indexWorkName_})
    if (active_ && !n->empty() && rtl::FileExists(*n)) names.push_back(*n);
  return names;
}

std::vector<std::string> TKVX::Discard() {
  if (!active_) return {};
  const std::string data = dataWorkName_, index = indexWorkName_;
  DiscardSession(false);
  std::vector<std::string> kept;
  for (const std::string* n : {&data, &index})
    if (!n->empty() && rtl::FileExists(*n)) kept.push_back(*n);
  fileName_.clear();
  if (OnFileAssigned) OnFileAssigned(this);
  return kept;
}

void TKVX::ReserveWorkFiles() {
  std::string data = MakeWorkFileName("KVX");
  if (data.empty()) Raise<EKVXFileError>(msgNoTempFile);
  dataWorkName_ = data;
  indexWorkName_ = IndexWorkFileName(data);
  dataFile_.SetName(data);
}

void TKVX::SetReadOnly(bool V) {
  // A session opened read-only may have no working files; it gets them
  // before its first change can need them.
  if (!V) NeedLists();
  if (!V && active_ && dataWorkName_.empty()) ReserveWorkFiles();
  readOnly_ = V;
}

void TKVX::RemoveWorkFiles() {
  if (!dataWorkName_.empty()) rtl::RemoveFile(dataWorkName_);
  if (!indexWorkName_.empty() && rtl::FileExists(indexWorkName_)) rtl::RemoveFile(indexWorkName_);
  dataWorkName_.clear();
  indexWorkName_.clear();
}

// Forgets the open database: lists, cache, working files (unless kept),
// password and the run-time state.
void TKVX::DiscardSession(bool KeepWorkFiles) {
  scan_.reset();
  lazyCurrent_ = false;
  lazyCase_ = -1;
  data_.EmptyAndClear();
  admin_.EmptyAndClear();
  data_.SetSorted(true);
  cache_.Clear();
  dataFile_.Forget();
  if (KeepWorkFiles) {
    dataWorkName_.clear();
    indexWorkName_.clear();
  } else {
    RemoveWorkFiles();
  }
  lock_.Release();
  password_.clear();
  stamp_ = TFileStampInfo();
  sourceIndex_ = {};
  itemIndex_ = 0;
  adminPos_ = 0;
  currentKey_.clear();
  bof_ = eof_ = false;
  readOnly_ = false;
  active_ = false;
  modified_ = false;
}
