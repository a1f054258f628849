// TKVX: items, navigation, admin items and Pack.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "kvx/BFStream.h"
#include "kvx/KVX.h"
#include "kvx/Lzrw1kh.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"

using namespace kvx;

// --- Standard reports ----------------------------------------------------------

void TKVX::CheckOpen() const {
  if (!active_) Raise<EKVXNoFile>(msgNoFileAssigned);
}

// True when the operation must stop: the database is read-only.
bool TKVX::CheckReadOnly() {
  if (!readOnly_) return false;
  if (!WarnReadOnly) Raise<EKVXReadOnly>(msgReadOnly, fileName_);
  WarnReadOnly(this);
  return true;
}

bool TKVX::NoData() {
  if (!WarnNoData) Raise<EKVXNoData>(msgFileEmpty, fileName_);
  WarnNoData(this);
  return true;
}

bool TKVX::OutOfBounds() {
  if (!WarnOutOfBounds) Raise<EKVXOutOfBounds>(msgOutOfBounds);
  WarnOutOfBounds(this);
  return true;
}

// --- Values ----------------------------------------------------------------------

void TKVX::ReadValue(const TIndex& Entry, TMemoryStream& Out) {
  Out.Clear();
  if (Entry.Size <= 0) return;
  if (int64_t(Entry.Offset) + Entry.Size > dataFile_.Size())
    Raise<EKVXIndexError>(msgNotValidKVX, fileName_);
  const bool compressed = (Entry.Flags & ifCompressed) != 0;
  TMemoryStream stored;
  TMemoryStream& raw = compressed ? stored : Out;
  raw.SetSize(Entry.Size);
  if (!dataFile_.ReadAt(Entry.Offset, raw.Memory(), Entry.Size))
    Raise<EKVXIndexError>(msgNotValidKVX, fileName_);
  if (compressed) {
    try {
      ExpandStream(stored, Out, Entry.Size);
    } catch (const EStreamError&) {
      Raise<EKVXIndexError>(msgDamagedValue);
    }
  }
  Out.SetPosition(0);
}

// Writes Count bytes at Offset in the data working file, or at its end when
// Offset is -1; returns where they went. Nothing in the index changes here:
// callers point entries at the bytes only after this succeeded. Deferrable:
// the append may wait in the file's write-behind buffer (kvx/KVX.h).
int64_t TKVX::WriteStored(const void* Bytes, int64_t Count, int64_t Offset, int FileErrorMsg,
                          bool Deferrable) {
  if (Offset < 0) {
    Offset = dataFile_.Size();
    // Offsets are 32-bit in the file: a data section beyond that cannot be
    // addressed.
    if (Offset + Count > INT32_MAX) Raise<EKVXFileError>(FileErrorMsg, fileName_);
  }
  if (!dataFile_.WriteAt(Offset, Bytes, Count, Deferrable))
    RaiseFileError(LastOsError(), fileName_, msgCannotExtend);
  return Offset;
}

// The value's stored form: compressed into Scratch when Compression is on,
// else the stream's own bytes.
struct TStored {
  const uint8_t* Bytes;
  int64_t Size;
};
static TStored StoredForm(TMemoryStream& Stream, bool Compress, TMemoryStream& Scratch) {
  if (Compress) {
    CompressStream(Stream, Scratch);
    Stream.SetPosition(0);
    return {Scratch.Memory(), Scratch.Size()};
  }
  return {Stream.Memory(), Stream.Size()};
}

void TKVX::StoreValue(TMemoryStream& Stream, const TKey& Key) {
  cache_.Store(Stream, Key);
  Stream.SetPosition(0);
}

void TKVX::ReadAdmin(int Position, std::string& Value) {
  TMemoryStream m;
  ReadValue(Position < 0 ? CurrentAdmin() : admin_.Index(Position), m);
  Value.assign(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
}

// --- Navigation ----------------------------------------------------------------

void TKVX::SetCurrent(int Index) {
  itemIndex_ = Index;
  currentKey_.assign(data_.Strings(Index));
}

void TKVX::GoToItem(int Index) {
  NeedLists();
  if (Count() == 0) {
    NoData();
    return;
  }
  if (Index < 0 || Index >= Count()) {
    OutOfBounds();
    return;
  }
  SetCurrent(Index);
  if (OnNavigate) OnNavigate(this);
}

bool TKVX::PassesFilter(int I) {
  std::string_view key = data_.Strings(I);
  if (!useGrep_) return MatchWildcard(key, filter_, data_.CaseSensitive(), openStart_, openEnd_);
  if (!grepCompiled_) {
    grep_.Compile(filter_, data_.CaseSensitive());
    grepCompiled_ = true;
  }
  return !grep_.Valid() || grep_.Matches(key);
}

void TKVX::FirstItem() {
  CheckOpen();
  NeedLists();
  bof_ = true;
  eof_ = false;
  grepCompiled_ = false;  // the case sensitivity may differ from the last walk
  int at = 0;
  if (filterActive_)
    while (at < Count() && !PassesFilter(at)) ++at;
  GoToItem(at);
}

void TKVX::NextItem() {
  CheckOpen();
  NeedLists();
  eof_ = false;
  bof_ = false;
  int at = itemIndex_ + 1;
  if (filterActive_)
    while (at < Count() && !PassesFilter(at)) ++at;
  if (at < Count())
    GoToItem(at);
  else
    eof_ = true;
}

bool TKVX::FindKey(const TKey& Key) {
  if (!active_) return false;
  if (scan_) {
    const TIndexScan::TEntry* e = scan_->Find(Key, false, ScanCaseSensitive());
    if (!e) return false;
    lazyEntry_ = scan_->Index(*e);
    currentKey_.assign(scan_->Key(*e));
    lazyCurrent_ = true;
    if (OnNavigate) OnNavigate(this);
    if (OnFound) OnFound(this);
    return true;
  }
  int at;
  if (!data_.Find(Key, at)) return false;
  GoToItem(at);
  if (OnFound) OnFound(this);
  return true;
}

// --- Data items ------------------------------------------------------------------

void TKVX::GetItem(TMemoryStream& Stream) {
  CheckOpen();
  if (!lazyCurrent_ && Count() == 0) {
    NoData();
    return;
  }
  Stream.SetPosition(0);
  int cached = cache_.IndexOf(currentKey_);
  if (cached >= 0) {
    cache_.Fetch(Stream, cached);
    Stream.SetPosition(0);
    return;
  }
  const TIndex& e = CurrentEntry();
  if (!(e.Flags & ifCompressed) && Stream.Size() <= e.Size) {
    // The value replaces all the stream holds: read it in place.
    Stream.SetSize(e.Size);
    if (e.Size > 0 && !dataFile_.ReadAt(e.Offset, Stream.Memory(), e.Size))
      Raise<EKVXIndexError>(msgNotValidKVX, fileName_);
    cache_.Store(Stream, currentKey_);
    Stream.SetPosition(0);
    return;
  }
  TMemoryStream value;
  ReadValue(e, value);
  if (value.Size() > 0) Stream.WriteBuffer(value.Memory(), value.Size());
  Stream.SetPosition(0);
  cache_.Store(value, currentKey_);
}

int TKVX::ItemSize() {
  CheckOpen();
  NeedLists();
  if (Count() == 0) {
    NoData();
    return 0;
  }
  const TIndex& e = data_.Index(itemIndex_);
  if (!(e.Flags & ifCompressed)) return e.Size;
  int64_t cached = cache_.CachedLength(currentKey_);
  if (cached >= 0) return int(cached);
  TMemoryStream scratch;
  GetItem(scratch);
  return int(scratch.Size());
}

std::string TKVX::ItemAsString() {
  TMemoryStream scratch;
  GetItem(scratch);
  return std::string(reinterpret_cast<const char*>(scratch.Memory()), size_t(scratch.Size()));
}

void TKVX::AddItem(TMemoryStream& Stream, const TKey& Key) {
  CheckOpen();
  Stream.SetPosition(0);
  if (CheckReadOnly()) return;
  TKey key = MakeKey(Key);
  TMemoryStream scratch;
  TStored stored = StoredForm(Stream, compression_, scratch);
  TIndex entry;
  entry.Flags = compression_ ? uint32_t(ifCompressed) : 0u;
  // A run of adds (a bulk load) may gather its appends in memory.
  entry.Offset = int32_t(WriteStored(stored.Bytes, stored.Size, -1, msgNotValidKVX, true));
  entry.Size = int32_t(stored.Size);
  int at;
  try {
    // The insert finds a duplicate itself; its bytes are then taken back.
    at = data_.AddIndex(key, entry);
  } catch (const EKVXListError&) {
    dataFile_.Truncate(entry.Offset);
    Raise<EKVXIndexError>(msgDuplicateKey);
  }
  modified_ = true;
  SetCurrent(at);
  StoreValue(Stream, currentKey_);
  if (OnAdded) OnAdded(this);
  if (OnNavigate) OnNavigate(this);
  Stream.SetPosition(0);
}

void TKVX::ChangeItem(TMemoryStream& Stream) {
  CheckOpen();
  if (Count() == 0) {
    NoData();
    return;
  }
  if (CheckReadOnly()) return;
  Stream.SetPosition(0);
  TMemoryStream scratch;
  TStored stored = StoredForm(Stream, compression_, scratch);
  TIndex& entry = data_.Index(itemIndex_);
  // A value that fits is overwritten in place; a longer one goes to the end
  // and its old bytes become unreferenced.
  int64_t where = stored.Size > entry.Size ? -1 : entry.Offset;
  int64_t offset = WriteStored(stored.Bytes, stored.Size, where, msgCannotExtend);
  entry.Offset = int32_t(offset);
  entry.Size = int32_t(stored.Size);
  entry.Flags =
      compression_ ? (entry.Flags | ifCompressed) : (entry.Flags & ~uint32_t(ifCompressed));
  modified_ = true;
  cache_.Remove(currentKey_);
  StoreValue(Stream, currentKey_);
  if (OnChanged) OnChanged(this);
}

void TKVX::DeleteItem() {
  CheckOpen();
  if (CheckReadOnly()) return;
  if (Count() == 0) {
    NoData();
    return;
  }
  cache_.Remove(currentKey_);
  data_.Delete(itemIndex_);
  modified_ = true;
  if (itemIndex_ > 0) --itemIndex_;
  if (Count() == 0) {
    itemIndex_ = 0;
    currentKey_.clear();
  }
  GoToItem(itemIndex_);
  if (OnDeleted) OnDeleted(this);
}

// --- Pack --------------------------------------------------------------------------

// Copies every referenced value, admin values first, each group in key
// order, into a new file beside the data working file, which then replaces
// it in one step. The entries' offsets change only after the replace
// succeeded; a failure leaves them, and the data working file, as they were.
void TKVX::Pack() {
  CheckOpen();
  if (CheckReadOnly()) return;
  int remembered = itemIndex_;
  // The file is replaced below: what it still holds back goes in first.
  if (!dataFile_.Flush()) RaiseFileError(LastOsError(), fileName_, msgCannotExtend);
  std::string temp = MakeWorkFileName("KVX", rtl::ExtractFilePath(dataWorkName_));
  if (temp.empty()) Raise<EKVXIndexError>(msgNoTempFile);
  StartProgress(Count(), poPacking);

  std::vector<int32_t> adminOffsets(static_cast<size_t>(admin_.Count()));
  std::vector<int32_t> dataOffsets(static_cast<size_t>(Count()));
  int64_t written = 0;  // the new file's length
  try {
    std::unique_ptr<TFileStream> file = OpenFileStream(temp, fmCreate, msgNoTempFile);
    TFileStream& out = *file;
    std::unique_ptr<uint8_t[]> buf;
    int bufSize = AllocCopyBuffer(buf, dataFile_.Size());
    int used = 0;
    auto flushOut = [&]() {
      ClearOsError();
      if (used > 0 && out.Write(buf.get(), used) != used)
        RaiseFileError(LastOsError(), fileName_, msgCannotExtend);
      used = 0;
    };
    auto copy = [&](const TIndex& e) -> int32_t {
      int32_t at = int32_t(written);
      for (int64_t done = 0; done < e.Size;) {
        if (used == bufSize) flushOut();
        int64_t n = std::min<int64_t>(e.Size - done, bufSize - used);
        if (!dataFile_.ReadAt(e.Offset + done, buf.get() + used, n))
          Raise<EKVXIndexError>(msgNotValidKVX, fileName_);
        used += int(n);
        done += n;
      }
      written += e.Size;
      return at;
    };
    for (int i = 0; i < admin_.Count(); ++i) adminOffsets[size_t(i)] = copy(admin_.Index(i));
    for (int i = 0; i < Count(); ++i) {
      dataOffsets[size_t(i)] = copy(data_.Index(i));
      ProgressStep(i + 1);
    }
    flushOut();
  } catch (...) {
    rtl::RemoveFile(temp);
    throw;
  }
  int code = 0;
  if (!dataFile_.ReplaceWith(temp, written, code)) {
    rtl::RemoveFile(temp);
    RaiseFileError(code, fileName_, msgCannotExtend);
  }
  for (int i = 0; i < admin_.Count(); ++i) admin_.Index(i).Offset = adminOffsets[size_t(i)];
  for (int i = 0; i < Count(); ++i) data_.Index(i).Offset = dataOffsets[size_t(i)];
  modified_ = true;
  EndProgress();
  // With no data item this is the no-data report; the pack itself is done.
  GoToItem(remembered);
}

bool TKVX::ValuesScattered() {
  const int n = data_.Count();
  if (n < kScatterMinItems) return false;
  int jumps = 0;
  for (int i = 1; i < n; ++i) {
    const TIndex& before = data_.Index(i - 1);
    if (data_.Index(i).Offset != int64_t(before.Offset) + before.Size) ++jumps;
  }
  return jumps > n / 4;
}

// --- Admin items -------------------------------------------------------------------

bool TKVX::AdminExists(const TKey& Key) {
  if (!active_) return false;
  if (scan_) {
    const TIndexScan::TEntry* e = scan_->Find(Key, true, false);
    if (e) lazyAdmin_ = scan_->Index(*e);
    return e != nullptr;
  }
  int at;
  if (!admin_.Find(Key, at)) return false;
  adminPos_ = at;
  return true;
}

std::string TKVX::AdminGetString(const TKey& Key) {
  CheckOpen();
  if (!AdminExists(Key)) Raise<EKVXBadKey>(msgKeyMissing, KeyText(Key));
  std::string value;
  ReadAdmin(-1, value);
  size_t nul = value.find('\0');
  if (nul != std::string::npos) value.resize(nul);
  return value;
}

bool TKVX::AdminGetBoolean(const TKey& Key) {
  CheckOpen();
  if (!AdminExists(Key)) Raise<EKVXBadKey>(msgKeyMissing, KeyText(Key));
  std::string value;
  ReadAdmin(-1, value);
  return value.size() == 1 && value[0] == 1;
}

void TKVX::AdminSetString(const TKey& Key, const std::string& Value) {
  CheckOpen();
  NeedLists();
  std::string bytes = Value;
  bytes.push_back('\0');
  int64_t size = int64_t(bytes.size());
  if (AdminExists(Key)) {
    if (CheckReadOnly()) return;
    TIndex& entry = admin_.Index(adminPos_);
    int64_t where = size > entry.Size ? -1 : entry.Offset;
    entry.Offset = int32_t(WriteStored(bytes.data(), size, where, msgCannotExtend));
    entry.Size = int32_t(size);
    entry.Flags = ifAdmin;
    modified_ = true;
    return;
  }
  if (CheckReadOnly()) return;
  TIndex entry;
  entry.Size = int32_t(size);
  entry.Flags = ifAdmin;
  entry.Offset = int32_t(WriteStored(bytes.data(), size, -1, msgNotValidKVX));
  try {
    adminPos_ = admin_.AddIndex(Key, entry);
  } catch (const EKVXListError&) {
    dataFile_.Truncate(entry.Offset);
    Raise<EKVXIndexError>(msgDuplicateKey);
  }
  modified_ = true;
}

void TKVX::AdminDelete(const TKey& Key) {
  CheckOpen();
  NeedLists();
  if (CheckReadOnly()) return;
  if (!AdminExists(Key)) Raise<EKVXBadKey>(msgKeyMissing, KeyText(Key));
  admin_.Delete(adminPos_);
  if (adminPos_ > 0) --adminPos_;
  modified_ = true;
}
